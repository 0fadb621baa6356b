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

// Failed stages in a real graph: the re-sync timer resumes them where they failed.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::LifecycleGet;
using test_support::Ros2;
using test_support::Stream;
using test_support::WaitInOrder;

TEST(Scenario, FailedWakeUpIsResumedAtItsStageByTheTimer)
{
  // Stages {E}, {F}, {L}; F fails its first two activations.
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("RE")
                            .Client("RF", {"activate_failures:=2"})
                            .Client("RL")
                            .Constraint("RF", {"RE"})
                            .Constraint("RL", {"RF"})
                            .Timing(15, 5)));
  auto & manager = graph.manager();

  // The state is read before the retry one period later: with the real CLI a call can take
  // seconds on a loaded machine.
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "sync awake failed", 60s));
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 120s));

  EXPECT_TRUE(WaitInOrder(
    manager, {"timer syncing, transition:3",
              "awake_call. unsync",
              "RE woke up",
              "RF Syncing target state: wake",
              "sync fail 1 nodes: RF ",
              "ErrorCode: 102600003, wakeup failed, maybe some nodes failed, wait 15 seconds",
              "sync awake failed",
              "timer syncing, transition:3",
              "awake_call. sync_failed",
              "RF Syncing target state: wake",
              "sync fail 1 nodes: RF ",
              "sync awake failed",
              "timer syncing, transition:3",
              "awake_call. sync_failed",
              "RF Syncing target state: wake",
              "RF woke up",
              "RL Syncing target state: wake",
              "RL woke up",
              "sync awake success",
              "timer cancel"}))
    << manager.stderr_text();
  // Earlier stages are never driven again, and a resumed run is no fresh start.
  EXPECT_EQ(CountMessage(manager, "RE Syncing target state: wake"), 1u);
  EXPECT_EQ(CountMessage(manager, "RF Syncing target state: wake"), 3u);
  EXPECT_EQ(CountMessage(manager, "wakeup interrupt"), 0u);
  EXPECT_EQ(test_support::CountContaining(manager, "compromised"), 0u);
  EXPECT_EQ(test_support::CountContaining(graph.demo("RE"), "on_activate"), 1u);
  for (const char * node : {"/RE", "/RF", "/RL"}) {
    EXPECT_EQ(LifecycleGet(node), "active [3]") << node;
  }
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
}

TEST(Scenario, FailedSleepIsAnsweredFalseAndRetriedByTheTimer)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("S1", {"start_state:=active", "deactivate_failures:=1"})
                            .Client("S2", {"start_state:=active"})
                            .Constraint("S2", {"S1"})
                            .Timing(15, 5)));
  auto & manager = graph.manager();
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 90s));

  // The state is read before the retry one period later: with the real CLI a call can take
  // seconds on a loaded machine.
  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  EXPECT_EQ(sleep.exit_code, 0);
  EXPECT_TRUE(HasLine(sleep.err, "Transitioning failed")) << sleep.err;
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"sleep_call. wake", "S2 sleep", "S1 Syncing target state: sleep", "sync fail 1 nodes: S1 ",
     "ErrorCode: 102600004, sleep failed, maybe some nodes failed, wait 15 seconds",
     "sync sleep failed", "change timer's target transition: transition_sleep",
     "ErrFailedCallBack. sync_failed"}))
    << manager.stderr_text();
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");

  // The cancelled timer was re-armed: one period later it resumes the sleep.
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer syncing, transition:4", 60s));
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"ErrFailedCallBack. sync_failed", "timer syncing, transition:4", "sleep_call. sync_failed",
     "S1 Syncing target state: sleep", "S1 sleep", "sync sleep success", "timer cancel"}))
    << manager.stderr_text();
  EXPECT_EQ(CountMessage(manager, "S2 Syncing target state: sleep"), 1u);
  EXPECT_EQ(LifecycleGet("/S1"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/S2"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sleep [2]");
}

}  // namespace
