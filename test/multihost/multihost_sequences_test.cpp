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
  void StartRobot() { MultiHostTest::StartRobot(kRobot, kDelaySeconds, 2); }

  /// A request that must succeed; seconds until it answered.
  double RequestTimed(const std::string & transition)
  {
    const auto start = Clock::now();
    const CommandResult result = Request(transition);
    EXPECT_TRUE(HasLine(result.out, "Transitioning successful"))
      << transition << ": " << result.out << result.err << "\n"
      << manager_->stderr_text();
    return SecondsBetween(start, Clock::now());
  }
};

TEST_F(MultiHostSequencesTest, StagesKeepTheirOrderAcrossHosts)
{
  StartRobot();
  if (HasFatalFailure()) {
    return;
  }
  const double sleep_seconds = RequestTimed("sleep");
  const double wake_seconds = RequestTimed("awake");
  std::cout << "across hosts: sleep " << sleep_seconds << " s, wake-up " << wake_seconds
            << " s (3 stages, " << kDelaySeconds << " s callbacks)\n";

  std::vector<std::string> violations;
  for (const auto & client : kRobot) {
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_activate:").size(), 2u) << client.name;
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_deactivate:").size(), 1u) << client.name;
    for (const auto & before : client.after) {
      for (const auto & v : OrderViolations("on_activate:", before, client.name, kDelaySeconds)) {
        violations.push_back(v);
      }
      for (const auto & v : OrderViolations("on_deactivate:", client.name, before, kDelaySeconds)) {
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
    seconds.push_back(RequestTimed(transition));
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
