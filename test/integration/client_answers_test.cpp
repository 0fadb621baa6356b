// Copyright 2026 The sleep_manager Authors
//
// Licensed under the Apache License, Version 2.0 (the "License");
// you may not use this file except in compliance with the License.
// You may obtain a copy of the License at
//
//     http://www.apache.org/licenses/LICENSE-2.0
//
// Unless required by applicable law or agreed to in writing, software
// distributed under the License is distributed on an "AS IS" BASIS,
// WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
// See the License for the specific language governing permissions and
// limitations under the License.

// How the manager's clients reach their nodes at fleet size: the answers to their calls come
// from an executor of their own, and a service once found is not looked for again until the
// graph changes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "log_capture.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "sleep_manager/client_answers.hpp"
#include "sleep_manager/sleep_client.hpp"
#include "util_lifecycle/service_readiness.hpp"

namespace
{

using namespace std::chrono_literals;
using lifecycle_msgs::srv::GetState;

// A node that serves <name>/get_state with a fixed state, spun on a thread of its own.
class StateServer
{
public:
  StateServer(const std::string & node_name, const std::string & client_name, uint8_t state)
  : node_(std::make_shared<rclcpp::Node>(node_name))
  , service_(node_->create_service<GetState>(
      client_name + "/get_state",
      [state](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> out) {
        out->current_state.id = state;
      }))
  , spinner_((executor_.add_node(node_), executor_))
  {
  }

private:
  rclcpp::Node::SharedPtr node_;
  rclcpp::Service<GetState>::SharedPtr service_;
  rclcpp::executors::SingleThreadedExecutor executor_;
  test_support::BackgroundSpinner spinner_;
};

// Polls `ok` until it holds or `limit` has passed; discovery runs on its own time.
template <typename Predicate>
bool Eventually(Predicate ok, std::chrono::seconds limit = 20s)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class ClientAccess : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const char * argv[] = {"client_answers_test"};
    rclcpp::init(1, argv);
  }
  void TearDown() override { rclcpp::shutdown(); }
};

TEST_F(ClientAccess, AnswersComeFromTheirOwnExecutorWhileTheNodeIsNotSpun)
{
  StateServer server("ca_server", "ca_node", 3);
  // The manager's node joins no executor here: only the answers' executor can deliver.
  auto manager =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("ca_manager", rclcpp::NodeOptions(), false);
  sleep_manage::ClientAnswers answers(manager->get_node_base_interface()->get_context());
  auto client = std::make_shared<sleep_manage::SleepClient>("ca_node", manager, false, &answers);
  answers.Start();
  EXPECT_TRUE(answers.Started());

  ASSERT_TRUE(client->QueryState());
  EXPECT_EQ(client->client_state.load(), 3);

  // Stopped, nothing delivers any more: the call ends at its answer limit, as with a dead node.
  answers.Stop();
  test_support::LogCapture logs;
  EXPECT_FALSE(client->QueryState(1s, 300ms));
  EXPECT_EQ(client->client_state.load(), 3);
  EXPECT_EQ(
    logs.Count("ErrorCode: 101400003, SyncCallService server:/ca_node/get_state timeout"), 1u);
  answers.Stop();  // a second stop is harmless
}

TEST_F(ClientAccess, AFoundServiceIsForgottenOnceTheGraphChanges)
{
  auto node = std::make_shared<rclcpp::Node>("cr_caller");
  auto client = node->create_client<GetState>("cr_node/get_state");
  sleep_manage::ServiceReadiness readiness(
    std::make_shared<sleep_manage::GraphGeneration>(node->get_node_graph_interface()));

  EXPECT_FALSE(readiness.WaitForService(*client, 200ms));
  auto server = std::make_unique<StateServer>("cr_server", "cr_node", 2);
  ASSERT_TRUE(readiness.WaitForService(*client, 20s));
  EXPECT_TRUE(readiness.WaitForService(*client, 0s));

  // Gone: the answer given before must not outlive the change that took the service away.
  server.reset();
  EXPECT_TRUE(Eventually([&] { return !readiness.WaitForService(*client, 0s); }));

  // Back again: found again.
  server = std::make_unique<StateServer>("cr_server", "cr_node", 2);
  EXPECT_TRUE(readiness.WaitForService(*client, 20s));
}

}  // namespace
