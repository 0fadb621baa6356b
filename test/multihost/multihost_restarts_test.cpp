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

// Client host b goes away around a sleep: it reboots while the manager on host a is asleep (its
// processes die, its link is down past the DDS lease, its clients come back inactive), and it is
// down while a sleep request runs. Times are bounds around the manager's limits: 1 s to find a
// service, 10 s for an answer, 10 s of lease.

#include <gtest/gtest.h>

#include <signal.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multihost.hpp"

namespace test_support
{
namespace
{

constexpr int kResyncSeconds = 3;
constexpr double kDelaySeconds = 0.3;

// One client per stage, alternating hosts: wake-up b_sensor -> c_fusion -> b_planner, sleep the
// reverse.
const std::vector<PlacedClient> kStages = {
  {"b", "b_sensor", {}}, {"c", "c_fusion", {"b_sensor"}}, {"b", "b_planner", {"c_fusion"}}};

class MultiHostRestartsTest : public MultiHostTest
{
protected:
  /// The clients of kStages, listed on host a, then the manager, awake after its first tick.
  void StartRobot() { MultiHostTest::StartRobot(kStages, kDelaySeconds, kResyncSeconds); }

  /// Asked on the client's own host, so that the answer does not depend on host a's link.
  std::string ClientState(const PlacedClient & client)
  {
    return StateOn(client.host, "/" + client.name);
  }

  /// Where a `callback` of one stage started before the previous stage's had returned, in their
  /// last runs.
  std::vector<std::string> StageOrderViolations(const std::string & callback, bool reverse)
  {
    std::vector<std::string> violations;
    for (size_t i = 0; i + 1 < kStages.size(); ++i) {
      const auto & first = kStages[reverse ? kStages.size() - 1 - i : i].name;
      const auto & second = kStages[reverse ? kStages.size() - 2 - i : i + 1].name;
      for (const auto & v : OrderViolations(callback, first, second, kDelaySeconds, true)) {
        violations.push_back(v);
      }
    }
    return violations;
  }
};

TEST_F(MultiHostRestartsTest, AClientHostRebootingWhileAsleepStaysConsistentAndWakesInOrder)
{
  StartRobot();
  if (HasFatalFailure()) {
    return;
  }
  const CommandResult slept = Request("sleep");
  ASSERT_TRUE(HasLine(slept.out, "Transitioning successful")) << slept.out << slept.err << "\n"
                                                              << manager_->stderr_text();
  EXPECT_TRUE(StageOrderViolations("on_deactivate:", true).empty())
    << ::testing::PrintToString(StageOrderViolations("on_deactivate:", true));

  // The reboot: b's processes die with its link, which stays down past the lease.
  for (const auto & client : kStages) {
    if (client.host == "b") {
      ASSERT_TRUE(clients_.at(client.name)->send_signal(SIGKILL));
      ASSERT_TRUE(clients_.at(client.name)->wait_exit(10s).finished());
    }
  }
  Fault("cut", "b");
  const auto cut = Clock::now();
  ASSERT_TRUE(WaitUntil([&]() { return !Listed("a", "/b_sensor"); }, 20s))
    << "host b's node stayed listed on host a";
  const double lease = SecondsBetween(cut, Clock::now());
  for (const auto & client : kStages) {
    if (client.host == "b") {
      StartClient(client, kDelaySeconds);
    }
  }
  for (const auto & client : kStages) {
    if (client.host == "b") {
      ASSERT_TRUE(WaitUntil([&]() { return ClientState(client) == "inactive [2]"; }, 20s))
        << client.name << " did not come back inactive";
    }
  }
  Fault("heal", "b");
  const auto healed = Clock::now();
  for (const auto & client : kStages) {
    ASSERT_TRUE(WaitUntil([&]() { return Listed("a", "/" + client.name); }, 20s))
      << client.name << " is not listed on host a again";
  }
  const double relisted = SecondsBetween(healed, Clock::now());

  // Asleep over inactive clients: nothing to drive, and the returning ones were left alone.
  EXPECT_EQ(ManagerState(), "sleep [2]") << manager_->stderr_text();
  for (const auto & client : kStages) {
    EXPECT_EQ(ClientState(client), "inactive [2]") << client.name;
    if (client.host == "b") {
      EXPECT_TRUE(TimesOf(*clients_.at(client.name), "on_activate:").empty()) << client.name;
    }
  }

  const auto wake_start = Clock::now();
  const CommandResult woken = Request("awake");
  const double wake_seconds = SecondsBetween(wake_start, Clock::now());
  EXPECT_TRUE(HasLine(woken.out, "Transitioning successful")) << woken.out << woken.err << "\n"
                                                              << manager_->stderr_text();
  EXPECT_TRUE(StageOrderViolations("on_activate:", false).empty())
    << ::testing::PrintToString(StageOrderViolations("on_activate:", false));
  EXPECT_GE(wake_seconds, kStages.size() * kDelaySeconds);
  EXPECT_EQ(ManagerState(), "wake [3]");
  for (const auto & client : kStages) {
    EXPECT_EQ(ClientState(client), "active [3]") << client.name;
    // The rebooted processes woke once; the others also at the manager's start.
    const size_t wakes = client.host == "b" ? 1u : 2u;
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_activate:").size(), wakes) << client.name;
  }
  std::cout << "reboot while asleep: unlisted " << lease << " s after the cut, listed again "
            << relisted << " s after the heal, woke in " << wake_seconds << " s\n";
}

TEST_F(MultiHostRestartsTest, AClientHostDownDuringASleepRequestIsWaitedForAndSleptOnceBack)
{
  StartRobot();
  if (HasFatalFailure()) {
    return;
  }
  // b_planner sleeps first: the cut strikes the request's first stage, inside the lease.
  Fault("cut", "b");
  const auto cut = Clock::now();
  const CommandResult slept = Request("sleep");
  const double answered = SecondsBetween(cut, Clock::now());
  EXPECT_TRUE(HasLine(slept.err, "Transitioning failed")) << slept.out << slept.err;
  EXPECT_TRUE(WaitInOrder(*manager_, {"sync fail 1 nodes: b_planner ", "sync sleep failed"}, 5s))
    << manager_->stderr_text();
  EXPECT_GE(answered, 9.0) << "answered before the answer limit";
  EXPECT_LE(answered, 25.0);
  // No stage after the failed one ran.
  EXPECT_TRUE(TimesOf(*clients_.at("c_fusion"), "on_deactivate:").empty());

  // The timer retries while b is gone: past the lease each try gives up after the 1 s wait.
  ASSERT_TRUE(manager_->wait_for_line(
    Stream::err, "ErrorCode: 101400002, Server:/b_planner/get_state not exist",
    std::chrono::seconds(10 + 2 * kResyncSeconds)))
    << manager_->stderr_text();
  EXPECT_NE(ManagerState(), "sleep [2]");
  const double down = SecondsBetween(cut, Clock::now());
  if (down < 20.0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(20.0 - down));
  }
  Fault("heal", "b");
  const auto healed = Clock::now();

  ASSERT_TRUE(manager_->wait_for_line(Stream::err, "sync sleep success", 30s))
    << manager_->stderr_text();
  const double finished = SecondsBetween(healed, Clock::now());
  // The time the two hosts take to find each other again, a tick that may have been failing
  // meanwhile, and the next one.
  EXPECT_LE(finished, 2 * kResyncSeconds + 10.0);
  EXPECT_TRUE(WaitUntil([&]() { return ManagerState() == "sleep [2]"; }, 10s))
    << manager_->stderr_text();
  EXPECT_TRUE(StageOrderViolations("on_deactivate:", true).empty())
    << ::testing::PrintToString(StageOrderViolations("on_deactivate:", true));
  for (const auto & client : kStages) {
    EXPECT_EQ(ClientState(client), "inactive [2]") << client.name;
    EXPECT_EQ(TimesOf(*clients_.at(client.name), "on_deactivate:").size(), 1u) << client.name;
  }
  std::cout << "host down during a sleep request: answered " << answered
            << " s after the cut, slept " << finished << " s after the heal\n";
}

}  // namespace
}  // namespace test_support
