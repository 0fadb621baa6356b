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

// One SleepClient against demo lifecycle nodes in processes of their own, and against a small
// server that answers what a real node would not.

#include <gtest/gtest.h>
#include <rcutils/logging.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "log_capture.hpp"
#include "process_graph.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "sleep_manager/sleep_client.hpp"

namespace
{

using namespace std::chrono_literals;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetState;
using test_support::Stream;

TEST(SleepClient, BringsNodesToTheirTargetAndRecordsWhatHappened)
{
  const char * argv[] = {"sleep_client_test"};
  rclcpp::init(1, argv);

  // Demo nodes, each in a process of its own.
  auto active = test_support::StartDemo("sc_active", {"start_state:=active"});
  auto inactive = test_support::StartDemo("sc_inactive");
  auto late = test_support::StartDemo("sc_late", {"activate_delay_ms:=11000"});
  auto refuser = test_support::StartDemo("sc_refuser", {"activate_result:=failure"});
  ASSERT_TRUE(test_support::WaitListed({"/sc_active", "/sc_inactive", "/sc_late", "/sc_refuser"}));

  // A server that reports a transition state and accepts any transition, recording it.
  auto odd = std::make_shared<rclcpp::Node>("sc_odd_server");
  std::atomic<int> odd_transition{-1};
  auto odd_get = odd->create_service<GetState>(
    "sc_odd/get_state",
    [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> response) {
      response->current_state.id = 13;
      response->current_state.label = "activating";
    });
  auto odd_change = odd->create_service<ChangeState>(
    "sc_odd/change_state", [&](
                             const std::shared_ptr<ChangeState::Request> request,
                             std::shared_ptr<ChangeState::Response> response) {
      odd_transition = request->transition.id;
      response->success = true;
    });

  auto manager = std::make_shared<rclcpp_lifecycle::LifecycleNode>(
    "sleep_manager", rclcpp::NodeOptions(), false);
  ASSERT_EQ(
    rcutils_logging_set_logger_level("sleep_manager", RCUTILS_LOG_SEVERITY_DEBUG), RCUTILS_RET_OK);

  const std::string configured = "on_configure: delay=0ms result=success";
  struct Case
  {
    const char * name;
    uint8_t target;
    bool result;
    uint8_t state;
    std::vector<std::string> lines;  // after "<name> Syncing target state: <label>"
    test_support::Process * demo;
    // The demo's next on_<transition> lines, in order: its start-up, then what this case did.
    std::vector<std::string> demo_lines;
  };
  const std::vector<Case> cases = {
    {"sc_active",
     3,
     true,
     3,
     {"sc_active query_state success state: wake"},
     active.get(),
     {configured, "on_activate: delay=0ms result=success"}},
    {"sc_active",
     2,
     true,
     2,
     {"sc_active query_state success state: wake", "sc_active change_state:success",
      "sc_active SyncState success"},
     active.get(),
     {"on_deactivate: delay=0ms result=success"}},
    {"sc_inactive",
     3,
     true,
     3,
     {"sc_inactive query_state success state: sleep", "sc_inactive change_state:success",
      "sc_inactive SyncState success"},
     inactive.get(),
     {configured, "on_activate: delay=0ms result=success"}},
    {"sc_nobody",
     3,
     false,
     0,
     {"ErrorCode: 101400002, Server:/sc_nobody/get_state not exist",
      "sc_nobody query_state failed state: unsync"},
     nullptr,
     {}},
    {"sc_late",
     3,
     false,
     0,
     {"sc_late query_state success state: sleep",
      "ErrorCode: 101400003, SyncCallService server:/sc_late/change_state timeout",
      "sc_late SyncState failed"},
     late.get(),
     {configured, "on_activate: delay=11000ms result=success"}},
    {"sc_odd",
     3,
     true,
     3,
     {"sc_odd query_state success state: ", "sc_odd change_state:success",
      "sc_odd SyncState success"},
     nullptr,
     {}},
    {"sc_refuser",
     3,
     false,
     0,
     {"sc_refuser query_state success state: sleep", "sc_refuser change_state:failed",
      "sc_refuser SyncState failed"},
     refuser.get(),
     {configured, "on_activate: delay=0ms result=failure"}},
  };

  // Every SleepClient is made before the node joins the executor, as the manager does: real
  // rclcpp serves a callback group made later only once the executor happens to wake.
  std::vector<std::shared_ptr<sleep_manage::SleepClient>> clients;
  for (const auto & c : cases) {
    clients.push_back(std::make_shared<sleep_manage::SleepClient>(c.name, manager, false));
  }
  auto odd_client = std::make_shared<sleep_manage::SleepClient>("sc_odd", manager, false);

  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 8, true);
  executor.add_node(manager->get_node_base_interface());
  executor.add_node(odd->get_node_base_interface());
  auto spinner = std::make_unique<test_support::BackgroundSpinner>(executor);

  // Only the demo's own transition lines count: real DDS may write other lines to its stderr.
  const std::regex transition_line(R"(\]: on_[a-z]+: )");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case & c = cases[i];
    SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.target));
    const auto & client = clients[i];
    test_support::LogCapture logs;
    EXPECT_EQ(client->QueryAndChangeState(c.target), c.result);
    EXPECT_EQ(client->client_state.load(), c.state);
    std::vector<std::string> expected = {
      std::string(c.name) + " Syncing target state: " + (c.target == 3 ? "wake" : "sleep")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(logs.Messages(), expected);
    for (const auto & expected_line : c.demo_lines) {
      const auto line = c.demo->wait_for_line(Stream::err, transition_line, 60s);
      ASSERT_TRUE(line.has_value()) << "no " << expected_line << "\n" << c.demo->stderr_text();
      EXPECT_NE(line->find(expected_line), std::string::npos) << *line;
    }
    if (std::string(c.name) == "sc_odd") {
      EXPECT_EQ(odd_transition.load(), 3);
    }
  }

  // A target without a transition of its own sends transition 0.
  EXPECT_TRUE(odd_client->ChangeState(1));
  EXPECT_EQ(odd_transition.load(), 0);

  // The executor stops before the clients it waits on go.
  spinner.reset();
  clients.clear();
  odd_client.reset();
  rclcpp::shutdown();
}

}  // namespace
