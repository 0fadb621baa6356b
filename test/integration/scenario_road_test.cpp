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

// A real graph driven through the `ros2` tool: the first wake-up by the timer, a sleep and a
// wake-up on request, stage by stage, and a sleep that interrupts a running wake-up.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::GraphPlan;
using test_support::LifecycleGet;
using test_support::Ros2;
using test_support::Stream;
using test_support::WaitInOrder;

TEST(Scenario, WakesAndSleepsAChainStageByStage)
{
  // CY waits for CX, CZ for CY; CW is free. (a lone "Y" would be read as a boolean.)
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("CX")
                            .Client("CY", {"activate_delay_ms:=200", "deactivate_delay_ms:=200"})
                            .Client("CZ")
                            .Client("CW")
                            .Constraint("CY", {"CX"})
                            .Constraint("CZ", {"CY"})
                            .Timing(2, 5)));
  auto & manager = graph.manager();

  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
  EXPECT_TRUE(WaitInOrder(
    manager, {"wake-up stages: [CX CW] -> [CY] -> [CZ]", "sleep stages: [CZ CW] -> [CY] -> [CX]",
              "timer syncing, transition:3", "awake_call. unsync", "CX woke up", "CW woke up",
              "CY Syncing target state: wake", "CY woke up", "CZ Syncing target state: wake",
              "CZ woke up", "sync awake success", "timer cancel"}))
    << manager.stderr_text();
  for (const char * node : {"/CX", "/CY", "/CZ", "/CW"}) {
    EXPECT_EQ(LifecycleGet(node), "active [3]") << node;
  }
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");

  // Then a sleep and a wake-up on request, each in its stages.
  struct Step
  {
    const char * transition;
    std::vector<std::string> lines;
    const char * client_state;
    const char * manager_state;
  };
  const std::vector<Step> steps = {
    {"sleep",
     {"timer cancel", "change state request arrived, target_transition: 4", "sleep_call. wake",
      "CZ sleep", "CW sleep", "CY Syncing target state: sleep", "CY sleep",
      "CX Syncing target state: sleep", "CX sleep", "sync sleep success"},
     "inactive [2]",
     "sleep [2]"},
    {"awake",
     {"sync sleep success", "awake_call. sleep", "CX woke up", "CW woke up", "CY woke up",
      "CZ woke up", "sync awake success"},
     "active [3]",
     "wake [3]"},
  };
  for (const auto & step : steps) {
    SCOPED_TRACE(step.transition);
    const auto set = Ros2({"lifecycle", "set", "/sleep_manager", step.transition});
    EXPECT_EQ(set.out, "Transitioning successful\n") << set.err;
    EXPECT_TRUE(WaitInOrder(manager, step.lines)) << manager.stderr_text();
    for (const char * node : {"/CX", "/CY", "/CZ", "/CW"}) {
      EXPECT_EQ(LifecycleGet(node), step.client_state) << node;
    }
    EXPECT_EQ(LifecycleGet("/sleep_manager"), step.manager_state);
  }
  EXPECT_EQ(test_support::CountContaining(manager, "sync fail"), 0u);
  EXPECT_EQ(test_support::CountContaining(manager, "timer syncing"), 1u);
}

TEST(Scenario, SleepRequestInterruptsARunningWakeUp)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("IA", {"activate_delay_ms:=15000"})
                            .Client("IB")
                            .Constraint("IB", {"IA"})
                            .Timing(120, 30)));
  auto & manager = graph.manager();

  auto wake = std::async(std::launch::async, [] {
    return Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  });
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "IA Syncing target state: wake", 60s));
  // IA's activation outlasts this call of the real CLI, even on a busy machine.
  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  ASSERT_EQ(wake.wait_for(60s), std::future_status::ready);
  // The stopped wake-up counts as done; the sleep then runs in full.
  EXPECT_EQ(wake.get().out, "Transitioning successful\n");
  EXPECT_EQ(sleep.out, "Transitioning successful\n") << sleep.err;
  EXPECT_TRUE(WaitInOrder(
    manager, {"change state request arrived, target_transition: 4",
              "detect if we can interrupt here to sleep", "(wakeup) interrupted successfully",
              "sync awake success", "sleep interrupt", "sleep_call. wake", "sleep interrupt",
              "IB sleep", "IA sleep", "sync sleep success"}))
    << manager.stderr_text();
  EXPECT_EQ(graph.demo("IB").stderr_text().find("on_activate"), std::string::npos);
  EXPECT_TRUE(graph.demo("IA").wait_for_line(Stream::err, "on_deactivate", 60s));
  EXPECT_EQ(LifecycleGet("/IA"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/IB"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sleep [2]");
}

}  // namespace
