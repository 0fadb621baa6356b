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

// Sequences across hosts: the manager and a ros2 daemon on host a, clients on b, c and d with
// constraints that cross hosts; stage order read from the clients' own logs.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "multihost.hpp"

namespace test_support
{
namespace
{

constexpr double kDelaySeconds = 0.3;

struct PlacedClient
{
  std::string host;
  std::string name;
  std::vector<std::string> after;  // its constraint list: these wake before it
};

// Wake-up: [b_camera c_lidar c_diagnostics] -> [d_detector] -> [b_planner]; sleep the reverse
// of the constraints: [c_diagnostics b_planner] -> [d_detector] -> [b_camera c_lidar].
const std::vector<PlacedClient> kRobot = {
  {"b", "b_camera", {}},
  {"c", "c_lidar", {}},
  {"c", "c_diagnostics", {}},
  {"d", "d_detector", {"b_camera", "c_lidar"}},
  {"b", "b_planner", {"d_detector"}},
};

class MultiHostSequencesTest : public MultiHostTest
{
protected:
  /// Starts the daemon, the clients and the manager, and waits for the timer's first wake-up.
  void StartRobot()
  {
    ASSERT_TRUE(StartDaemonOn("a"));
    GraphPlan plan;
    const std::string delay = std::to_string(static_cast<int>(kDelaySeconds * 1000));
    for (const auto & client : kRobot) {
      clients_[client.name] = StartDemoOn(
        client.host, client.name, {"activate_delay_ms:=" + delay, "deactivate_delay_ms:=" + delay});
      plan.OtherClient(client.name);
      if (!client.after.empty()) {
        plan.Constraint(client.name, client.after);
      }
    }
    plan.Timing(2, 10);
    for (const auto & client : kRobot) {
      ASSERT_TRUE(WaitUntil([&]() { return Listed("a", "/" + client.name); }, 30s))
        << client.name << " is not listed on host a";
    }
    manager_ = StartManagerOn("a", plan);
    ASSERT_TRUE(WaitUntil([&]() { return ManagerState() == "wake [3]"; }, 30s))
      << manager_->stderr_text();
  }

  std::string ManagerState()
  {
    const CommandResult result = Ros2On("a", {"lifecycle", "get", "/sleep_manager"}, 20s);
    return result.exit_code == 0 ? LastLine(result.out) : "error: " + LastLine(result.err);
  }

  /// `ros2 lifecycle set /sleep_manager <transition>` on host a; seconds until it answered.
  double Request(const std::string & transition)
  {
    const auto start = Clock::now();
    const CommandResult result =
      Ros2On("a", {"lifecycle", "set", "/sleep_manager", transition}, 60s);
    EXPECT_FALSE(result.timed_out) << transition << " got no answer within 60 s";
    EXPECT_TRUE(HasLine(result.out, "Transitioning successful"))
      << transition << ": " << result.out << result.err << "\n"
      << manager_->stderr_text();
    return SecondsBetween(start, Clock::now());
  }

  /// Pairs whose callbacks overlapped or ran in the wrong order, over every sequence: the k-th
  /// `callback` of `first` must have ended (its delay) before the k-th of `second` started.
  std::vector<std::string> OrderViolations(
    const std::string & callback, const std::string & first, const std::string & second)
  {
    const auto earlier = TimesOf(*clients_.at(first), callback);
    const auto later = TimesOf(*clients_.at(second), callback);
    std::vector<std::string> violations;
    if (earlier.size() != later.size()) {
      violations.push_back(
        first + " ran " + callback + " " + std::to_string(earlier.size()) + " times, " + second +
        " " + std::to_string(later.size()));
      return violations;
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
      if (earlier[k] + kDelaySeconds > later[k]) {
        violations.push_back(
          callback + " #" + std::to_string(k + 1) + ": " + second + " started " +
          std::to_string(later[k] - earlier[k]) + " s after " + first);
      }
    }
    return violations;
  }

  std::map<std::string, std::unique_ptr<Process>> clients_;
  std::unique_ptr<Process> manager_;
};

TEST_F(MultiHostSequencesTest, StagesKeepTheirOrderAcrossHosts)
{
  StartRobot();
  if (HasFatalFailure()) {
    return;
  }
  const double sleep_seconds = Request("sleep");
  const double wake_seconds = Request("awake");
  std::cout << "across hosts: sleep " << sleep_seconds << " s, wake-up " << wake_seconds
            << " s (3 stages, " << kDelaySeconds << " s callbacks)\n";

  std::vector<std::string> violations;
  for (const auto & client : kRobot) {
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_activate:").size(), 2u) << client.name;
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_deactivate:").size(), 1u) << client.name;
    for (const auto & before : client.after) {
      for (const auto & v : OrderViolations("on_activate:", before, client.name)) {
        violations.push_back(v);
      }
      for (const auto & v : OrderViolations("on_deactivate:", client.name, before)) {
        violations.push_back(v);
      }
    }
  }
  EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
  // Stage 3 waited for stage 2, which waited for stage 1: three callbacks in a row at least.
  EXPECT_GE(wake_seconds, 3 * kDelaySeconds);
  EXPECT_GE(sleep_seconds, 3 * kDelaySeconds);
}

TEST_F(MultiHostSequencesTest, SequencesSucceedWhenEveryClientHostLosesAQuarterOfItsPackets)
{
  StartRobot();
  if (HasFatalFailure()) {
    return;
  }
  for (const auto & host : {"b", "c", "d"}) {
    Fault("loss", host, "25");
  }
  std::vector<double> seconds;
  for (const auto & transition : {"sleep", "awake", "sleep", "awake"}) {
    seconds.push_back(Request(transition));
  }
  std::cout << "25 % loss: sequences took " << ::testing::PrintToString(seconds) << " s\n";
  EXPECT_EQ(ManagerState(), "wake [3]");
  // Asked on their own hosts, where the answer does not cross the lossy link.
  for (const auto & client : kRobot) {
    const CommandResult result = Ros2On(client.host, {"lifecycle", "get", "/" + client.name}, 20s);
    EXPECT_EQ(LastLine(result.out), "active [3]") << client.name << ": " << result.err;
  }
}

}  // namespace
}  // namespace test_support
