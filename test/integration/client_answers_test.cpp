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
// from an executor of each client's own, spun by the thread that waits, and a service once found
// is not looked for again until the graph changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Serves <name>/get_state with the states of `answers` in turn (the last one from then on), each
// after its delay; `hold`, when given, runs before each answer.
class ScriptedServer
{
public:
  struct Answer
  {
    std::chrono::milliseconds delay;
    uint8_t state;
  };

  ScriptedServer(
    const std::string & name, std::vector<Answer> answers, std::function<void()> hold = nullptr)
  : node_(std::make_shared<rclcpp::Node>(name))
  , service_(node_->create_service<GetState>(
      name + "/get_state",
      [this, answers, hold](
        const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> out) {
        const Answer & answer = answers[std::min(served_, answers.size() - 1)];
        ++served_;
        if (hold) {
          hold();
        }
        std::this_thread::sleep_for(answer.delay);
        out->current_state.id = answer.state;
      }))
  , spinner_((executor_.add_node(node_), executor_))
  {
  }

private:
  size_t served_ = 0;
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

TEST(ServiceNodes, TheNodeOfALifecycleServiceIsTheNameBeforeTheLastPart)
{
  struct Case
  {
    const char * service;
    bool has_node;
    const char * node_namespace;
    const char * node_name;
  };
  const Case cases[] = {
    {"/cam/get_state", true, "/", "cam"},
    {"/robot/arm/cam/change_state", true, "/robot/arm", "cam"},
    {"/get_state", false, "", ""},
    {"get_state", false, "", ""},
    {"//get_state", false, "", ""},
  };
  for (const Case & c : cases) {
    std::string node_namespace;
    std::string node_name;
    EXPECT_EQ(
      sleep_manage::ServiceReadiness::NodeOfService(c.service, node_namespace, node_name),
      c.has_node)
      << c.service;
    if (c.has_node) {
      EXPECT_EQ(node_namespace, c.node_namespace) << c.service;
      EXPECT_EQ(node_name, c.node_name) << c.service;
    }
  }
}

// Waits until the caller's graph lists `name` (fully qualified) or no longer does.
bool GraphLists(
  const rclcpp::node_interfaces::NodeGraphInterface::SharedPtr & graph, const std::string & name,
  bool listed)
{
  return Eventually([&] {
    const auto names = graph->get_node_names();
    return (std::find(names.begin(), names.end(), name) != names.end()) == listed;
  });
}

// After a change, a service found before is checked on its own node: an unrelated change costs
// no full look, while a node that lost it, or was restarted, is looked for again.
TEST_F(ClientAccess, AFoundServiceIsCheckedOnItsOwnNodeAfterAChange)
{
  auto manager =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("rv_manager", rclcpp::NodeOptions(), false);
  sleep_manage::ClientAnswers answers(manager->get_node_base_interface()->get_context());
  auto client = std::make_shared<sleep_manage::SleepClient>("rv_node", manager, false, &answers);
  answers.Start();
  auto node_graph = manager->get_node_graph_interface();
  sleep_manage::ServiceReadiness readiness(
    std::make_shared<sleep_manage::GraphGeneration>(node_graph), node_graph);

  auto server = std::make_unique<StateServer>("rv_node", "rv_node", 2);
  ASSERT_TRUE(readiness.WaitForService(*client->get_state_client, 20s));
  const uint64_t looks = readiness.FullLooks();

  // Another node comes: the service is still on its node, so no full look.
  auto other = std::make_shared<rclcpp::Node>("rv_other");
  ASSERT_TRUE(GraphLists(node_graph, "/rv_other", true));
  EXPECT_TRUE(readiness.WaitForService(*client->get_state_client, 0s));
  EXPECT_EQ(readiness.FullLooks(), looks);

  // Gone: not found once discovery says so, and only by a full look.
  server.reset();
  EXPECT_TRUE(Eventually([&] { return !readiness.WaitForService(*client->get_state_client, 0s); }));
  EXPECT_GT(readiness.FullLooks(), looks);

  // Restarted under the same name, seen gone first: found again, and the answer is the new one.
  server = std::make_unique<StateServer>("rv_node", "rv_node", 3);
  ASSERT_TRUE(client->QueryState(20s, 10s));
  EXPECT_EQ(client->client_state.load(), 3);

  // Restarted while nobody asked: the next call reaches the new node.
  server.reset();
  ASSERT_TRUE(GraphLists(node_graph, "/rv_node", false));
  server = std::make_unique<StateServer>("rv_node", "rv_node", 2);
  ASSERT_TRUE(client->QueryState(20s, 10s));
  EXPECT_EQ(client->client_state.load(), 2);
  answers.Stop();
}

// A service that is not its node's own (a remapped name) has no node to be checked on: after
// any change it is looked for in full, as before.
TEST_F(ClientAccess, AServiceOfAnotherNodeIsLookedForInFullAfterAChange)
{
  auto node = std::make_shared<rclcpp::Node>("rf_caller");
  auto client = node->create_client<GetState>("rf_node/get_state");
  auto node_graph = node->get_node_graph_interface();
  sleep_manage::ServiceReadiness readiness(
    std::make_shared<sleep_manage::GraphGeneration>(node_graph), node_graph);
  StateServer server("rf_server", "rf_node", 2);
  ASSERT_TRUE(readiness.WaitForService(*client, 20s));
  const uint64_t looks = readiness.FullLooks();
  auto other = std::make_shared<rclcpp::Node>("rf_other");
  ASSERT_TRUE(GraphLists(node_graph, "/rf_other", true));
  EXPECT_TRUE(readiness.WaitForService(*client, 20s));
  EXPECT_EQ(readiness.FullLooks(), looks + 1);
}

// Two clients' calls in flight at once, each answered while the other waits: each answer reaches
// its own caller, whose thread is the one that spins for it.
TEST_F(ClientAccess, AnswersInFlightAtOnceEachReachTheirOwnCaller)
{
  std::mutex mutex;
  std::condition_variable arrived;
  int requests = 0;
  bool overlapped = true;
  // Neither server answers before both requests are in: both calls are under way at once.
  auto both_in = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++requests;
    arrived.notify_all();
    if (!arrived.wait_for(lock, 10s, [&] { return requests >= 2; })) {
      overlapped = false;
    }
  };
  ScriptedServer left("fl_left", {{0ms, 2}}, both_in);
  ScriptedServer right("fl_right", {{0ms, 3}}, both_in);
  auto manager =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("fl_manager", rclcpp::NodeOptions(), false);
  sleep_manage::ClientAnswers answers(manager->get_node_base_interface()->get_context());
  sleep_manage::SleepClient left_client("fl_left", manager, false, &answers);
  sleep_manage::SleepClient right_client("fl_right", manager, false, &answers);
  answers.Start();

  auto left_call = left_client.Launch([&] { return left_client.QueryState(20s, 15s); });
  auto right_call = right_client.Launch([&] { return right_client.QueryState(20s, 15s); });
  EXPECT_TRUE(left_call->get());
  EXPECT_TRUE(right_call->get());
  EXPECT_TRUE(overlapped);
  EXPECT_EQ(left_client.client_state.load(), 2);
  EXPECT_EQ(right_client.client_state.load(), 3);
}

// A call that ran out of time leaves the client fit for the next; the late answer is dropped,
// not taken for the next call's. Two threads calling one client at once take turns.
TEST_F(ClientAccess, AClientCallsAgainAfterATimeoutAndFromTwoThreads)
{
  ScriptedServer server("tt_node", {{1500ms, 2}, {0ms, 3}});
  auto manager =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("tt_manager", rclcpp::NodeOptions(), false);
  sleep_manage::ClientAnswers answers(manager->get_node_base_interface()->get_context());
  sleep_manage::SleepClient client("tt_node", manager, false, &answers);
  answers.Start();

  {
    test_support::LogCapture logs;
    EXPECT_FALSE(client.QueryState(20s, 300ms));
    EXPECT_EQ(
      logs.Count("ErrorCode: 101400003, SyncCallService server:/tt_node/get_state timeout"), 1u);
  }
  EXPECT_TRUE(client.QueryState(20s, 15s));
  EXPECT_EQ(client.client_state.load(), 3);

  std::atomic<int> answered{0};
  auto call = [&] {
    for (int i = 0; i < 5; ++i) {
      answered += client.QueryState(20s, 15s) ? 1 : 0;
    }
  };
  std::thread other(call);
  call();
  other.join();
  EXPECT_EQ(answered.load(), 10);
  EXPECT_EQ(client.client_state.load(), 3);
}

// A client's operations run on one thread of its own, kept from one to the next, in the order
// given; the client's end waits for those still queued.
TEST_F(ClientAccess, OperationsRunInOrderOnTheClientsOwnThread)
{
  auto manager =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("ow_manager", rclcpp::NodeOptions(), false);
  auto client = std::make_unique<sleep_manage::SleepClient>("ow_node", manager, false);
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  std::vector<int> order;
  auto step = [&](int n) {
    return [&, n] {
      std::this_thread::sleep_for(20ms);
      std::lock_guard<std::mutex> lock(mutex);
      threads.push_back(std::this_thread::get_id());
      order.push_back(n);
      return n % 2 == 0;
    };
  };
  auto first = client->Launch(step(1));
  auto second = client->Launch(step(2));
  EXPECT_FALSE(first->get());
  EXPECT_TRUE(second->get());
  auto third = client->Launch(step(3));
  EXPECT_FALSE(third->get());
  auto queued = client->Launch(step(4));
  client.reset();
  ASSERT_EQ(queued->wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(queued->get());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(threads.size(), 4u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  for (const auto & id : threads) {
    EXPECT_EQ(id, threads[0]);
  }
}

}  // namespace
