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

// Clients that misbehave: one killed during its stage, one that hangs longer than a service
// call waits, one that appears only after start-up.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::CountContaining;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::LifecycleGet;
using test_support::ManagerParams;
using test_support::Ros2;
using test_support::StartDemo;
using test_support::StartManager;
using test_support::Stream;
using test_support::TempDir;
using test_support::WaitInOrder;

TEST(Scenario, ClientKilledDuringItsStageFailsOnlyThatStage)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(
    graph.Start(GraphPlan().Client("FK", {"activate_delay_ms:=3000"}).Client("FM").Timing(3, 4)));
  auto & manager = graph.manager();
  auto & doomed = graph.demo("FK");

  auto wake = std::async(std::launch::async, [] {
    return Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  });
  ASSERT_TRUE(doomed.wait_for_line(Stream::err, "on_activate", 60s));
  ASSERT_TRUE(doomed.send_signal(SIGKILL));
  ASSERT_EQ(wake.wait_for(60s), std::future_status::ready);
  const auto woken = wake.get();
  EXPECT_TRUE(HasLine(woken.err, "Transitioning failed")) << woken.err;
  EXPECT_TRUE(WaitInOrder(
    manager, {"awake_call. unsync", "sync fail 1 nodes: FK ", "sync awake failed",
              "change timer's target transition: transition_awake"}))
    << manager.stderr_text();
  EXPECT_EQ(LifecycleGet("/FM"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");

  // A request does not resume a failed wake-up; the timer does, and it fails again instead
  // of hanging, while the manager keeps serving.
  const auto again = Ros2({"lifecycle", "set", "/sleep_manager", "awake"});
  EXPECT_TRUE(HasLine(again.err, "Transitioning failed")) << again.err;
  EXPECT_TRUE(manager.wait_for_line(Stream::err, "already in the wake up pipe", 60s));
  EXPECT_TRUE(manager.wait_for_line(Stream::err, "timer syncing, transition:3", 60s));
  EXPECT_TRUE(manager.wait_for_line(Stream::err, "sync fail 1 nodes: FK ", 30s));
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");
  EXPECT_EQ(LifecycleGet("/FM"), "active [3]");
  EXPECT_TRUE(manager.running());
}

TEST(Scenario, ClientKilledBeforeStartUpButStillListedFailsItsStageAndIsRetried)
{
  // A ros2 daemon that saw a process keeps listing it until its DDS lease runs out, so the
  // presence probe finds a client that is already dead.
  ASSERT_TRUE(test_support::StartRos2Daemon());
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.StartClients(GraphPlan().Client("FD").Client("FN").Timing(3, 2)));
  auto & dead = graph.demo("FD");
  ASSERT_TRUE(dead.send_signal(SIGKILL));
  ASSERT_TRUE(dead.wait_exit(10s).finished());
  ASSERT_TRUE(graph.StartManager());
  auto & manager = graph.manager();
  EXPECT_EQ(CountContaining(manager, "FD not exit"), 0u) << manager.stderr_text();

  const auto woken = Ros2({"lifecycle", "set", "/sleep_manager", "awake"}, 60s);
  EXPECT_TRUE(HasLine(woken.err, "Transitioning failed")) << woken.err;
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"sync fail 1 nodes: FD ", "sync awake failed", "timer syncing, transition:3",
     "sync fail 1 nodes: FD "},
    30s))
    << manager.stderr_text();
  EXPECT_EQ(LifecycleGet("/FN"), "active [3]");
  EXPECT_TRUE(manager.running());
}

TEST(Scenario, ClientHangingLongerThanACallWaitsIsRetriedUntilItAnswers)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Client("FH", {"activate_delay_ms:=14000"}).Timing(3, 12)));
  auto & manager = graph.manager();
  auto & hanging = graph.demo("FH");

  ASSERT_TRUE(manager.wait_for_line(
    Stream::err, "ErrorCode: 101400003, SyncCallService server:/FH/change_state timeout", 30s));
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "sync fail 1 nodes: FH ", 60s));
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 40s));
  EXPECT_EQ(LifecycleGet("/FH"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
  // Only one activation was ever asked for: the retries found it done.
  EXPECT_EQ(CountContaining(hanging, "on_activate"), 1u);
}

TEST(Scenario, InterruptWhileAClientTransitionsEndsThePendingCallAndExits)
{
  // The answer would come 3 s later, but none is delivered once shutdown has begun: the pending
  // call must end then, not after its 10 s limit.
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const std::string name = "FS" + std::to_string(signal_number);
    auto slow = StartDemo(name, {"activate_delay_ms:=3000"});
    ASSERT_TRUE(test_support::WaitListed({"/" + name}));
    TempDir dir;
    const std::string params = dir.Write(
      "params.yaml",
      ManagerParams(
        "    client_nodes: [" + name + "]\n    resync_time: 1\n" + "    wait_async_done: 12\n"));
    auto manager = StartManager(params);
    ASSERT_TRUE(slow->wait_for_line(Stream::err, "on_activate", 30s));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->send_signal(signal_number));
    const auto status = manager->wait_exit(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - signalled);
    EXPECT_TRUE(status.exited) << status.describe() << " after " << took.count() << " ms";
    EXPECT_EQ(status.code, 0);
  }
}

TEST(Scenario, ClientAbsentAtStartUpIsNeverManaged)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(
    graph.Start(GraphPlan().Client("FP").OtherClient("FLATE").Timing(300, 4).ReadyAt("")));
  auto & manager = graph.manager();
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "FLATE not exit", 30s));
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "sleep stages: [FP]", 60s));

  auto late = StartDemo("FLATE");
  ASSERT_TRUE(test_support::WaitListed({"/FLATE"}));
  EXPECT_EQ(
    Ros2({"lifecycle", "set", "/sleep_manager", "awake"}).out, "Transitioning successful\n");
  EXPECT_EQ(LifecycleGet("/FP"), "active [3]");
  EXPECT_EQ(LifecycleGet("/FLATE"), "inactive [2]");
  EXPECT_EQ(CountContaining(manager, "FLATE Syncing"), 0u);
}

}  // namespace
