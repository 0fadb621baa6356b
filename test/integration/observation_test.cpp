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

// What the manager publishes, seen from another process: its transition events and its
// diagnosis of itself and its clients.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "graph_listener.hpp"
#include "inbox.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "process_graph.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

using namespace std::chrono_literals;
using diagnostic_msgs::msg::DiagnosticArray;
using diagnostic_msgs::msg::DiagnosticStatus;
using lifecycle_msgs::msg::TransitionEvent;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::Inbox;
using test_support::Ros2;
using test_support::Shows;
using test_support::StatusOf;
using test_support::Stream;
using test_support::ValueOf;

/// Also records the manager's transition events.
class Observer : public test_support::GraphListener
{
protected:
  void Subscribe(rclcpp::Node & node) override
  {
    events_sub_ = node.create_subscription<TransitionEvent>(
      "/sleep_manager/transition_event", rclcpp::QoS(10),
      [this](const TransitionEvent::SharedPtr message) { events_.put(*message); });
  }

  rclcpp::Subscription<TransitionEvent>::SharedPtr events_sub_;
  Inbox<TransitionEvent> events_;
};

std::string Describe(const TransitionEvent & e)
{
  return std::to_string(e.transition.id) + " " + e.transition.label + ": " + e.start_state.label +
         " -> " + e.goal_state.label;
}

TEST_F(Observer, EveryTransitionGivesOneEventOfWhatHappened)
{
  // Clients start inactive, so the first sleep has nothing to do; the wake-up then fails once.
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Client("EV", {"activate_failures:=1"}).Timing(3, 2)));
  auto & manager = graph.manager();
  // Before the first tick, which would wake the clients on its own.
  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  EXPECT_TRUE(HasLine(sleep.out, "Transitioning successful")) << sleep.err;
  const auto wake = Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  EXPECT_TRUE(HasLine(wake.err, "Transitioning failed")) << wake.err;
  // The timer resumes the failed wake-up, which then succeeds.
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
  const auto again = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  EXPECT_TRUE(HasLine(again.out, "Transitioning successful")) << again.err;

  const std::vector<std::string> expected = {
    "4 sleep: unsync -> sleep",
    // The failed wake-up is reported as what happened: the move to sync_failed...
    "61 sync_failed: sleep -> sync_failed",
    // ...then the request hands the retry to the timer through 61 itself.
    "61 sync_failed: sync_failed -> sync_failed",
    "3 awake: sync_failed -> wake",
    "4 sleep: wake -> sleep",
  };
  ASSERT_TRUE(events_.wait_for(
    [](const TransitionEvent & e) { return Describe(e) == "4 sleep: wake -> sleep"; }, 10s));
  std::vector<std::string> seen;
  uint64_t previous = 0;
  for (const auto & event : events_.all()) {
    seen.push_back(Describe(event));
    EXPECT_GE(event.timestamp, previous) << Describe(event);
    previous = event.timestamp;
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(Observer, DiagnosisNamesTheFailingClientThenItsRecovery)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("DA")
                            .Client("DB", {"activate_failures:=1"})
                            .Constraint("DB", {"DA"})
                            .Timing(2, 2)
                            .Yaml("    diagnostics_period: 1\n")));

  // The first tick's wake-up fails in stage 2 on DB, which refuses its first activation.
  DiagnosticArray failing;
  const auto db_failed =
    Shows("sleep_manager: DB", DiagnosticStatus::ERROR, "", "error", "transition refused");
  const auto manager_failed =
    Shows("sleep_manager: manager", DiagnosticStatus::ERROR, "", "state", "sync_failed");
  ASSERT_TRUE(diagnostics_.wait_for(
    [&](const DiagnosticArray & a) { return db_failed(a) && manager_failed(a); }, 30s, &failing));
  const DiagnosticStatus * db = StatusOf(failing, "sleep_manager: DB");
  EXPECT_EQ(ValueOf(*db, "failures in a row"), "1");
  EXPECT_EQ(ValueOf(*db, "wake-up stage"), "2 of 2");
  EXPECT_EQ(ValueOf(*db, "in graph"), "yes");
  const DiagnosticStatus * own = StatusOf(failing, "sleep_manager: manager");
  EXPECT_EQ(own->hardware_id, "/sleep_manager");
  EXPECT_EQ(ValueOf(*own, "sequence"), "wake-up suspended after a failed stage");
  EXPECT_EQ(ValueOf(*own, "stage"), "2 of 2: [DB]");
  EXPECT_EQ(ValueOf(*own, "pending clients"), "DB");
  EXPECT_EQ(StatusOf(failing, "sleep_manager: DA")->level, DiagnosticStatus::OK);

  // The retry wakes DB; every status is OK then.
  DiagnosticArray recovered;
  ASSERT_TRUE(diagnostics_.wait_for(
    [](const DiagnosticArray & a) {
      for (const auto & status : a.status) {
        if (status.level != DiagnosticStatus::OK) {
          return false;
        }
      }
      return a.status.size() == 3;
    },
    20s, &recovered));
  EXPECT_EQ(ValueOf(*StatusOf(recovered, "sleep_manager: DB"), "failures in a row"), "0");
  EXPECT_EQ(ValueOf(*StatusOf(recovered, "sleep_manager: manager"), "state"), "wake");

  // A client that leaves while awake is reported absent once the graph has lost it: at once
  // after a clean exit, within the DDS lease (about 10 s) should it have to be killed.
  size_t from = diagnostics_.size();
  graph.demo("DA").terminate();
  EXPECT_TRUE(diagnostics_.wait_for(
    Shows("sleep_manager: DA", DiagnosticStatus::ERROR, "", "in graph", "no"), 20s, nullptr, from));
}

TEST_F(Observer, ZeroPeriodPublishesNoDiagnosis)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(
    graph.Start(GraphPlan().Client("DZ").Timing(1, 2).Yaml("    diagnostics_period: 0\n")));
  auto & manager = graph.manager();
  // Its stage ends too, which would publish at once if diagnostics were on.
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
  TransitionEvent woke;
  ASSERT_TRUE(events_.wait_for(
    [](const TransitionEvent & e) { return e.goal_state.label == "wake"; }, 30s, &woke));
  // Two default periods in "wake", then a sleep whose stage end would publish as well; its
  // event comes after anything the manager published before it.
  while (test_support::SystemSeconds() < woke.timestamp * 1e-9 + 2.0) {
    std::this_thread::sleep_for(100ms);
  }
  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"}, 60s);
  ASSERT_EQ(sleep.out, "Transitioning successful\n") << sleep.err;
  TransitionEvent slept;
  ASSERT_TRUE(events_.wait_for(
    [](const TransitionEvent & e) { return e.goal_state.label == "sleep"; }, 30s, &slept));
  EXPECT_GE(slept.timestamp - woke.timestamp, 2'000'000'000);
  EXPECT_EQ(diagnostics_.size(), 0u);
}

}  // namespace
