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

// Clients that are unconfigured: named with both fixes by default, configured in their stage
// with `configure_clients`.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "graph_listener.hpp"
#include "lifecycle_msgs/msg/transition.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "process_graph.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

using namespace std::chrono_literals;
using diagnostic_msgs::msg::DiagnosticStatus;
using lifecycle_msgs::msg::Transition;
using lifecycle_msgs::srv::ChangeState;
using test_support::CountContaining;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::InOrder;
using test_support::LifecycleGet;
using test_support::LogMessages;
using test_support::ProcessGraph;
using test_support::Ros2;
using test_support::Shows;
using test_support::Stream;
using test_support::WaitInOrder;

const char * const kConfigure = "    configure_clients: true\n";
const char * const kConfigured = "on_configure: delay=0ms result=success";
const char * const kActivated = "on_activate: delay=0ms result=success";

std::string Hint(const std::string & name)
{
  return "configure it first (ros2 lifecycle set /" + name +
         " configure) or set configure_clients: true";
}

std::string Configuring(const std::string & name)
{
  return name + " is unconfigured: configuring it first";
}

// `ros2 lifecycle set` of a client by hand; true when it answered success.
bool SetByHand(const std::string & name, const std::string & transition)
{
  return Ros2({"lifecycle", "set", "/" + name, transition}, 60s).out ==
         "Transitioning successful\n";
}

class UnconfiguredClients : public test_support::GraphListener
{
protected:
  void Subscribe(rclcpp::Node & node) override
  {
    for (const char * name : {"uc_sv_wake", "uc_sv_sleep"}) {
      change_state_[name] =
        node.create_client<ChangeState>(std::string("/") + name + "/change_state");
    }
  }

  /// Sends these transitions to `name` one right after the other, faster than the CLI, so that
  /// supervision seldom sees the state in between; true when each one succeeded.
  bool Transitions(const std::string & name, const std::vector<uint8_t> & ids)
  {
    const auto & client = change_state_.at(name);
    if (!client->wait_for_service(20s)) {
      return false;
    }
    for (uint8_t id : ids) {
      auto request = std::make_shared<ChangeState::Request>();
      request->transition.id = id;
      auto answer = client->async_send_request(request);
      if (answer.wait_for(30s) != std::future_status::ready || !answer.get()->success) {
        return false;
      }
    }
    return true;
  }

  std::map<std::string, rclcpp::Client<ChangeState>::SharedPtr> change_state_;
};

TEST_F(UnconfiguredClients, ByDefaultItsStageFailsAndBothFixesAreNamed)
{
  const std::string name = "uc_plain";
  ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Client(name, {"start_state:=unconfigured"}).Timing(2, 3)));
  auto & manager = graph.manager();
  const std::string warning = name + " is unconfigured: " + Hint(name);

  ASSERT_TRUE(WaitInOrder(
    manager,
    {name + " Syncing target state: wake", warning, "sync fail 1 nodes: " + name + " ",
     "sync awake failed", "timer syncing, transition:3", name + " Syncing target state: wake",
     warning, "sync awake failed"},
    40s))
    << manager.stderr_text();
  // One line per attempt, never a flood.
  EXPECT_LE(
    CountMessage(manager, warning), CountMessage(manager, name + " Syncing target state: wake"));
  EXPECT_TRUE(diagnostics_.wait_for(
    Shows(
      "sleep_manager: " + name, DiagnosticStatus::ERROR,
      "its stage failed: unconfigured; " + Hint(name)),
    20s));
  EXPECT_EQ(CountContaining(graph.demo(name), "on_configure"), 0u);
  EXPECT_EQ(LifecycleGet("/" + name), "unconfigured [1]");

  // The first fix named: once configured by hand, the next tick wakes it.
  ASSERT_TRUE(SetByHand(name, "configure"));
  EXPECT_TRUE(WaitInOrder(manager, {name + " woke up", "sync awake success", "timer cancel"}, 30s))
    << manager.stderr_text();
  EXPECT_EQ(CountContaining(manager, "configuring it first"), 0u);
  EXPECT_EQ(LifecycleGet("/" + name), "active [3]");
  EXPECT_TRUE(
    diagnostics_.wait_for(Shows("sleep_manager: " + name, DiagnosticStatus::OK, "wake"), 60s));
}

TEST_F(UnconfiguredClients, WithTheOptionTheyAreConfiguredInStageOrderOnTicksAndRequests)
{
  // Stages {uc_pre uc_ready} -> {uc_dep}; uc_ready is configured already.
  ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("uc_pre", {"start_state:=unconfigured"})
                            .Client("uc_ready")
                            .Client("uc_dep", {"start_state:=unconfigured"})
                            .Constraint("uc_dep", {"uc_pre"})
                            .Timing(2, 5)
                            .Yaml(kConfigure)));
  auto & manager = graph.manager();

  ASSERT_TRUE(WaitInOrder(
    manager,
    {"timer syncing, transition:3", "uc_pre Syncing target state: wake", Configuring("uc_pre"),
     "uc_pre woke up", "uc_dep Syncing target state: wake", Configuring("uc_dep"), "uc_dep woke up",
     "sync awake success", "timer cancel"},
    30s))
    << manager.stderr_text();
  EXPECT_EQ(CountMessage(manager, Configuring("uc_ready")), 0u);
  EXPECT_EQ(CountContaining(manager, "configure it first"), 0u);
  for (const char * name : {"uc_pre", "uc_dep"}) {
    EXPECT_TRUE(InOrder(LogMessages(graph.demo(name)), {kConfigured, kActivated})) << name;
    EXPECT_EQ(CountContaining(graph.demo(name), "on_configure"), 1u) << name;
    EXPECT_EQ(LifecycleGet(std::string("/") + name), "active [3]");
  }
  // Its own start-up configured it; the manager only activated it.
  EXPECT_EQ(CountContaining(graph.demo("uc_ready"), "on_configure"), 1u);

  // A client cleaned up by hand is configured again in its stage of the next request.
  struct Request
  {
    const char * client;
    std::vector<std::string> by_hand;
    const char * transition;
    std::vector<std::string> lines;
    const char * client_state;
    const char * state;
  };
  const std::vector<Request> requests = {
    // A sleep request: once configured it is asleep already.
    {"uc_pre",
     {"deactivate", "cleanup"},
     "sleep",
     {"sleep_call. wake", "uc_dep sleep", "uc_pre Syncing target state: sleep",
      Configuring("uc_pre"), "uc_pre sleep", "sync sleep success"},
     "inactive [2]",
     "sleep [2]"},
    // A wake-up request: configured, then activated, after its prerequisite.
    {"uc_dep",
     {"cleanup"},
     "awake",
     {"awake_call. sleep", "uc_pre woke up", "uc_dep Syncing target state: wake",
      Configuring("uc_dep"), "uc_dep woke up", "sync awake success"},
     "active [3]",
     "wake [3]"},
  };
  for (const auto & r : requests) {
    SCOPED_TRACE(r.transition);
    for (const auto & transition : r.by_hand) {
      ASSERT_TRUE(SetByHand(r.client, transition)) << transition;
    }
    const auto answer = Ros2({"lifecycle", "set", "/sleep_manager", r.transition}, 60s);
    EXPECT_EQ(answer.out, "Transitioning successful\n") << answer.err;
    EXPECT_TRUE(WaitInOrder(manager, r.lines)) << manager.stderr_text();
    EXPECT_EQ(CountContaining(graph.demo(r.client), "on_configure"), 2u);
    EXPECT_EQ(LifecycleGet(std::string("/") + r.client), r.client_state);
    EXPECT_EQ(LifecycleGet("/sleep_manager"), r.state);
  }
  for (const char * name : {"/uc_pre", "/uc_ready", "/uc_dep"}) {
    EXPECT_EQ(LifecycleGet(name), "active [3]") << name;
  }
}

TEST_F(UnconfiguredClients, AFailedConfigureFailsTheStageAndTheTimerRetriesIt)
{
  ProcessGraph graph;
  ASSERT_TRUE(
    graph.Start(GraphPlan()
                  .Client("uc_flaky", {"start_state:=unconfigured", "configure_failures:=1"})
                  .Client("uc_after")
                  .Constraint("uc_after", {"uc_flaky"})
                  .Timing(2, 5)
                  .Yaml(kConfigure)));
  auto & manager = graph.manager();

  ASSERT_TRUE(WaitInOrder(
    manager,
    {"uc_flaky Syncing target state: wake", Configuring("uc_flaky"), "sync fail 1 nodes: uc_flaky ",
     "ErrorCode: 102600003, wakeup failed, maybe some nodes failed, wait 2 seconds",
     "sync awake failed", "timer syncing, transition:3", "awake_call. sync_failed",
     "uc_flaky Syncing target state: wake", Configuring("uc_flaky"), "uc_flaky woke up",
     "uc_after Syncing target state: wake", "uc_after woke up", "sync awake success",
     "timer cancel"},
    40s))
    << manager.stderr_text();
  EXPECT_TRUE(diagnostics_.wait_for(
    Shows(
      "sleep_manager: uc_flaky", DiagnosticStatus::ERROR, "its stage failed: transition refused",
      "last operation", "configure"),
    1s));
  // The failed configure was not followed by an activate; its dependent waited for it.
  EXPECT_TRUE(InOrder(
    LogMessages(graph.demo("uc_flaky")),
    {"on_configure: delay=0ms result=failure", kConfigured, kActivated}));
  EXPECT_EQ(CountContaining(graph.demo("uc_flaky"), "on_activate"), 1u);
  EXPECT_EQ(CountMessage(manager, "uc_after Syncing target state: wake"), 1u);
  EXPECT_EQ(LifecycleGet("/uc_flaky"), "active [3]");
  EXPECT_EQ(LifecycleGet("/uc_after"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
}

TEST_F(UnconfiguredClients, SupervisionBringsBackAClientCleanedUpByHand)
{
  struct Case
  {
    const char * what;
    const char * name;
    const char * request;  // what moves the manager after its first wake-up, or null
    const char * manager_get;
    const char * call;
    const char * finished;
    const char * outcome;
    const char * client_get;
  };
  const std::vector<Case> cases = {
    {"awake", "uc_sv_wake", nullptr, "wake [3]", "awake_call. wake", " woke up",
     "sync awake success", "active [3]"},
    {"asleep", "uc_sv_sleep", "sleep", "sleep [2]", "sleep_call. sleep", " sleep",
     "sync sleep success", "inactive [2]"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.name;
    ProcessGraph graph;
    ASSERT_TRUE(graph.Start(
      GraphPlan().Client(name).Timing(2, 5).Yaml(kConfigure).Yaml("    supervise_period: 1\n")));
    auto & manager = graph.manager();
    ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s)) << manager.stderr_text();
    if (c.request != nullptr) {
      const auto moved = Ros2({"lifecycle", "set", "/sleep_manager", c.request}, 60s);
      ASSERT_EQ(moved.out, "Transitioning successful\n") << moved.err;
    }
    ASSERT_EQ(LifecycleGet("/sleep_manager"), c.manager_get);

    // Supervision may still bring an awake client back between the two steps; then again.
    std::vector<uint8_t> by_hand = {Transition::TRANSITION_CLEANUP};
    if (c.request == nullptr) {
      by_hand.insert(by_hand.begin(), Transition::TRANSITION_DEACTIVATE);
    }
    bool unconfigured = false;
    for (int attempt = 0; attempt < 5 && !unconfigured; ++attempt) {
      unconfigured = Transitions(name, by_hand);
    }
    ASSERT_TRUE(unconfigured) << manager.stderr_text();
    EXPECT_TRUE(WaitInOrder(
      manager,
      {std::string("supervision: bringing 1 drifted clients back to ") +
         (c.request == nullptr ? "wake" : "sleep"),
       c.call, Configuring(name), name + c.finished, c.outcome},
      30s))
      << manager.stderr_text();
    EXPECT_EQ(LifecycleGet("/" + name), c.client_get);
    EXPECT_EQ(LifecycleGet("/sleep_manager"), c.manager_get);
    EXPECT_GE(CountContaining(graph.demo(name), "on_configure"), 2u);
  }
}

}  // namespace
