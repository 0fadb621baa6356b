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

// A client host cut off from the manager's host a: in the middle of a stage, for longer than the
// DDS lease, and before the manager starts. Times are bounds around the manager's limits: 1 s to
// find a service, 10 s for an answer, 10 s of lease.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multihost.hpp"

namespace test_support
{
namespace
{

constexpr int kResyncSeconds = 4;

class MultiHostPartitionsTest : public MultiHostTest
{
protected:
  /// The message of the manager's diagnosis of `client`, from one /diagnostics sample on host a.
  std::string DiagnosisOf(const std::string & client)
  {
    const CommandResult echo = Ros2On(
      "a", {"topic", "echo", "/diagnostics", "diagnostic_msgs/msg/DiagnosticArray", "--once"}, 20s);
    const auto lines = SplitLines(echo.out);
    const std::string name = "  name: 'sleep_manager: " + client + "'";
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == name && lines[i + 1].rfind("  message: ", 0) == 0) {
        return lines[i + 1].substr(11);
      }
    }
    return "no diagnosis: " + echo.err;
  }
};

TEST_F(MultiHostPartitionsTest, AStageCutOffMidCallFailsAfterTheAnswerLimitAndEndsAfterTheHeal)
{
  ASSERT_TRUE(StartDaemonOn("a"));
  auto fast = StartDemoOn("b", "b_fast");
  auto slow = StartDemoOn("c", "c_slow", {"activate_delay_ms:=2000"});
  auto after = StartDemoOn("d", "d_after");
  for (const auto & node : {"/b_fast", "/c_slow", "/d_after"}) {
    ASSERT_TRUE(WaitUntil([&]() { return Listed("a", node); }, 30s)) << node;
  }
  auto manager = StartManagerOn(
    "a", GraphPlan()
           .OtherClient("b_fast")
           .OtherClient("c_slow")
           .OtherClient("d_after")
           .Constraint("d_after", {"c_slow"})
           .Timing(kResyncSeconds, 12));

  // The first tick wakes them; c's answer is on its way back 2 s later, into the cut.
  ASSERT_TRUE(slow->wait_for_line(Stream::err, "on_activate:", 20s));
  const auto called = Clock::now();
  std::this_thread::sleep_for(500ms);
  Fault("cut", "c");
  const auto cut = Clock::now();

  ASSERT_TRUE(manager->wait_for_line(
    Stream::err, "ErrorCode: 101400003, SyncCallService server:/c_slow/change_state timeout", 20s))
    << manager->stderr_text();
  const double answer_limit = SecondsBetween(called, Clock::now());
  EXPECT_GE(answer_limit, 9.0);
  EXPECT_LE(answer_limit, 14.0);
  EXPECT_TRUE(manager->wait_for_line(Stream::err, "sync fail 1 nodes: c_slow", 5s));

  // Past the lease c's services are gone from a's graph: each tick gives up after 1 s.
  ASSERT_TRUE(manager->wait_for_line(
    Stream::err, "ErrorCode: 101400002, Server:/c_slow/get_state not exist",
    std::chrono::seconds(10 + 2 * kResyncSeconds)))
    << manager->stderr_text();
  EXPECT_GE(SecondsBetween(cut, Clock::now()), 9.0);
  std::this_thread::sleep_for(2s);
  Fault("heal", "c");
  const auto healed = Clock::now();

  // c is found again and, already active, only queried; then its dependent wakes.
  ASSERT_TRUE(after->wait_for_line(Stream::err, "on_activate:", 30s)) << manager->stderr_text();
  const double recovery = SecondsBetween(healed, Clock::now());
  std::cout << "cut mid-stage: timeout after " << answer_limit << " s, woke " << recovery
            << " s after the heal\n";
  // One tick, plus the time the two hosts take to find each other again.
  EXPECT_LE(recovery, kResyncSeconds + 10.0);
  EXPECT_TRUE(WaitUntil([&]() { return ManagerState() == "wake [3]"; }, 10s));
  EXPECT_EQ(TimesOf(*slow, "on_activate:").size(), 1u) << "c_slow was activated twice";
  EXPECT_EQ(TimesOf(*fast, "on_activate:").size(), 1u);
}

TEST_F(MultiHostPartitionsTest, AClientHostCutOffAtStartUpIsLeftOutAndTheOthersWake)
{
  auto present = StartDemoOn("b", "b_present");
  auto cut_off = StartDemoOn("d", "d_cut_off");
  Fault("cut", "d");
  ASSERT_TRUE(StartDaemonOn("a"));
  ASSERT_TRUE(WaitUntil([&]() { return Listed("a", "/b_present"); }, 30s));
  auto manager = StartManagerOn(
    "a", GraphPlan()
           .OtherClient("b_present")
           .OtherClient("d_cut_off")
           .Constraint("b_present", {"d_cut_off"})
           .Timing(2, 5));
  EXPECT_EQ(CountMessage(*manager, "d_cut_off not exit"), 1u) << manager->stderr_text();
  EXPECT_EQ(CountMessage(*manager, "b_present not exit"), 0u);
  // Its constraint went with it: b_present wakes in the first stage.
  EXPECT_TRUE(WaitInOrder(*manager, {"wake-up stages: [b_present]"}, 5s));
  EXPECT_TRUE(WaitUntil([&]() { return ManagerState() == "wake [3]"; }, 20s))
    << manager->stderr_text();
  EXPECT_TRUE(present->wait_for_line(Stream::err, "on_activate:", 5s));
  EXPECT_TRUE(TimesOf(*cut_off, "on_activate:").empty());
}

TEST_F(MultiHostPartitionsTest, AHostBackAfterTheLeaseIsListedAgainByTheDaemonAndTheManager)
{
  ASSERT_TRUE(StartDaemonOn("a"));
  auto returning = StartDemoOn("b", "b_returning");
  ASSERT_TRUE(WaitUntil([&]() { return Listed("a", "/b_returning"); }, 30s));
  auto manager = StartManagerOn(
    "a", GraphPlan().OtherClient("b_returning").Timing(2, 5).Yaml("    diagnostics_period: 1\n"));
  ASSERT_TRUE(WaitUntil([&]() { return DiagnosisOf("b_returning") == "wake"; }, 20s))
    << DiagnosisOf("b_returning");

  Fault("cut", "b");
  const auto cut = Clock::now();
  ASSERT_TRUE(WaitUntil([&]() { return !Listed("a", "/b_returning"); }, 20s));
  const double lease = SecondsBetween(cut, Clock::now());
  EXPECT_GE(lease, 6.0) << "left the daemon's graph long before its lease ran out";
  EXPECT_TRUE(
    WaitUntil([&]() { return DiagnosisOf("b_returning") == "absent from the graph"; }, 10s));
  Fault("heal", "b");
  const auto healed = Clock::now();

  EXPECT_TRUE(WaitUntil([&]() { return Listed("a", "/b_returning", {"--no-daemon"}); }, 15s));
  EXPECT_TRUE(WaitUntil([&]() { return Listed("a", "/b_returning"); }, 15s))
    << "the daemon does not list the returning host's node";
  const double relisted = SecondsBetween(healed, Clock::now());
  EXPECT_TRUE(WaitUntil([&]() { return DiagnosisOf("b_returning") == "wake"; }, 15s))
    << "the manager's graph does not list the returning host's node: "
    << DiagnosisOf("b_returning");
  std::cout << "returning host: unlisted " << lease << " s after the cut, listed again " << relisted
            << " s after the heal\n";
}

}  // namespace
}  // namespace test_support
