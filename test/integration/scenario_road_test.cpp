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
using test_support::LifecycleGet;
using test_support::ManagerParams;
using test_support::Ros2;
using test_support::StartDemo;
using test_support::StartManager;
using test_support::Stream;
using test_support::TempDir;
using test_support::WaitInOrder;

TEST(Scenario, WakesAndSleepsAChainStageByStage)
{
  // CY waits for CX, CZ for CY; CW is free. (a lone "Y" would be read as a boolean.)
  auto x = StartDemo("CX");
  auto y = StartDemo("CY", {"activate_delay_ms:=200", "deactivate_delay_ms:=200"});
  auto z = StartDemo("CZ");
  auto w = StartDemo("CW");
  ASSERT_TRUE(test_support::WaitListed({"/CX", "/CY", "/CZ", "/CW"}));
  TempDir dir;
  const std::string params = dir.Write(
    "params.yaml", ManagerParams("    client_nodes: [CX, CY, CZ, CW]\n"
                                 "    constraint_node_list: [CY, CZ]\n"
                                 "    constraint:\n      CY: [CX]\n      CZ: [CY]\n"
                                 "    resync_time: 2\n    wait_async_done: 5\n"));
  auto manager = StartManager(params);

  ASSERT_TRUE(manager->wait_for_line(Stream::err, "timer cancel", 30s));
  EXPECT_TRUE(WaitInOrder(
    *manager, {"wake-up stages: [CX CW] -> [CY] -> [CZ]", "sleep stages: [CZ CW] -> [CY] -> [CX]",
               "timer syncing, transition:3", "awake_call. unsync", "CX woke up", "CW woke up",
               "CY Syncing target state: wake", "CY woke up", "CZ Syncing target state: wake",
               "CZ woke up", "sync awake success", "timer cancel"}))
    << manager->stderr_text();
  for (const char * node : {"/CX", "/CY", "/CZ", "/CW"}) {
    EXPECT_EQ(LifecycleGet(node), "active [3]") << node;
  }
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");

  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  EXPECT_EQ(sleep.out, "Transitioning successful\n") << sleep.err;
  EXPECT_TRUE(WaitInOrder(
    *manager, {"timer cancel", "change state request arrived, target_transition: 4",
               "sleep_call. wake", "CZ sleep", "CW sleep", "CY Syncing target state: sleep",
               "CY sleep", "CX Syncing target state: sleep", "CX sleep", "sync sleep success"}))
    << manager->stderr_text();
  for (const char * node : {"/CX", "/CY", "/CZ", "/CW"}) {
    EXPECT_EQ(LifecycleGet(node), "inactive [2]") << node;
  }
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sleep [2]");

  const auto wake = Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  EXPECT_EQ(wake.out, "Transitioning successful\n") << wake.err;
  EXPECT_TRUE(WaitInOrder(
    *manager, {"sync sleep success", "awake_call. sleep", "CX woke up", "CW woke up", "CY woke up",
               "CZ woke up", "sync awake success"}))
    << manager->stderr_text();
  for (const char * node : {"/CX", "/CY", "/CZ", "/CW"}) {
    EXPECT_EQ(LifecycleGet(node), "active [3]") << node;
  }
  EXPECT_EQ(test_support::CountContaining(*manager, "sync fail"), 0u);
  EXPECT_EQ(test_support::CountContaining(*manager, "timer syncing"), 1u);
}

TEST(Scenario, SleepRequestInterruptsARunningWakeUp)
{
  auto a = StartDemo("IA", {"activate_delay_ms:=2500"});
  auto b = StartDemo("IB");
  ASSERT_TRUE(test_support::WaitListed({"/IA", "/IB"}));
  TempDir dir;
  const std::string params = dir.Write(
    "params.yaml", ManagerParams("    client_nodes: [IA, IB]\n"
                                 "    constraint_node_list: [IB]\n    constraint:\n      IB: [IA]\n"
                                 "    resync_time: 120\n    wait_async_done: 10\n"));
  auto manager = StartManager(params);
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 30s));

  auto wake = std::async(std::launch::async, [] {
    return Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  });
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "IA Syncing target state: wake", 20s));
  const auto sleep = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"});
  ASSERT_EQ(wake.wait_for(60s), std::future_status::ready);
  // The stopped wake-up counts as done; the sleep then runs in full.
  EXPECT_EQ(wake.get().out, "Transitioning successful\n");
  EXPECT_EQ(sleep.out, "Transitioning successful\n") << sleep.err;
  EXPECT_TRUE(WaitInOrder(
    *manager, {"change state request arrived, target_transition: 4",
               "detect if we can interrupt here to sleep", "(wakeup) interrupted successfully",
               "sync awake success", "sleep interrupt", "sleep_call. wake", "sleep interrupt",
               "IB sleep", "IA sleep", "sync sleep success"}))
    << manager->stderr_text();
  EXPECT_EQ(b->stderr_text().find("on_activate"), std::string::npos);
  EXPECT_TRUE(a->wait_for_line(Stream::err, "on_deactivate", 5s));
  EXPECT_EQ(LifecycleGet("/IA"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/IB"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sleep [2]");
}

}  // namespace
