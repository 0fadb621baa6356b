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

// Many change_state requests in both directions from many processes at once, while the
// re-sync timer retries failures every second.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "sequence_lines.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::GraphPlan;
using test_support::LifecycleGet;
using test_support::LogMessages;
using test_support::Ros2;

TEST(Scenario, ConcurrentRequestsNeverRunTwoSequencesAtOnce)
{
  const std::vector<std::string> names = {"LA", "LB", "LC", "LD"};
  GraphPlan plan;
  for (const auto & name : names) {
    std::vector<std::string> parameters = {"activate_delay_ms:=30", "deactivate_delay_ms:=30"};
    if (name == "LC") {
      // A few failures, so that the timer has retries to race the requests with.
      parameters.push_back("activate_failures:=3");
    }
    plan.Client(name, parameters);
  }
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(plan.Constraint("LC", {"LA"}).Constraint("LD", {"LB"}).Timing(1, 5)));
  auto & manager = graph.manager();

  std::vector<std::future<int>> senders;
  for (int t = 0; t < 8; ++t) {
    senders.push_back(std::async(std::launch::async, [t] {
      int answered = 0;
      for (int i = 0; i < 25; ++i) {
        const std::string id = (i + t) % 2 == 0 ? "3" : "4";
        const auto result = Ros2(
          {"service", "call", "/sleep_manager/change_state", "lifecycle_msgs/srv/ChangeState",
           "{transition: {id: " + id + "}}"},
          120s);
        if (
          result.exit_code == 0 &&
          result.out.find("ChangeState_Response(success=") != std::string::npos) {
          ++answered;
        }
      }
      return answered;
    }));
  }
  int answered = 0;
  for (auto & sender : senders) {
    ASSERT_EQ(sender.wait_for(280s), std::future_status::ready);
    answered += sender.get();
  }
  EXPECT_EQ(answered, 200);

  // Settle: no retry left running.
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::string state;
  while (std::chrono::steady_clock::now() < until) {
    state = LifecycleGet("/sleep_manager");
    if (state == "wake [3]" || state == "sleep [2]") {
      break;
    }
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_TRUE(state == "wake [3]" || state == "sleep [2]") << state;

  // The start and end lines of the sequences strictly alternate.
  const test_support::SequenceLines lines = test_support::ReadSequenceLines(LogMessages(manager));
  ASSERT_EQ(lines.fault, "");
  EXPECT_FALSE(lines.open);
  EXPECT_GT(lines.started, 2);
  EXPECT_EQ(test_support::CountContaining(manager, "calling wakeup()"), 0u);
  EXPECT_EQ(test_support::CountContaining(manager, "calling sleep()"), 0u);
  // The clients are where the last complete sequence left them.
  const std::string & last = lines.last_completed;
  if (last == "sync awake success" || last == "sync sleep success") {
    const std::string expected = last == "sync awake success" ? "active [3]" : "inactive [2]";
    for (const auto & name : names) {
      EXPECT_EQ(LifecycleGet("/" + name), expected) << name;
    }
  }

  // Still fully working in both directions.
  EXPECT_EQ(
    Ros2({"lifecycle", "set", "/sleep_manager", "sleep"}).out, "Transitioning successful\n");
  for (const auto & name : names) {
    EXPECT_EQ(LifecycleGet("/" + name), "inactive [2]") << name;
  }
  EXPECT_EQ(
    Ros2({"lifecycle", "set", "/sleep_manager", "awake"}).out, "Transitioning successful\n");
  for (const auto & name : names) {
    EXPECT_EQ(LifecycleGet("/" + name), "active [3]") << name;
  }
}

}  // namespace
