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

// Wake-up and sleep sequences and the synchronisation of one stage, against client lifecycle
// nodes in this process.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "in_process_graph.hpp"

namespace
{

using test_support::InProcessGraph;
using namespace std::chrono_literals;

constexpr uint8_t kInactive = 2;
constexpr uint8_t kActive = 3;

// Positions of the first line equal to each text, in log order; -1 when missing.
std::vector<int> Positions(
  const std::vector<std::string> & messages, const std::vector<std::string> & texts)
{
  std::vector<int> positions;
  for (const auto & text : texts) {
    int found = -1;
    for (size_t i = 0; i < messages.size(); ++i) {
      if (messages[i] == text) {
        found = static_cast<int>(i);
        break;
      }
    }
    positions.push_back(found);
  }
  return positions;
}

TEST_F(InProcessGraph, WakesAndSleepsStageByStageInConstraintOrder)
{
  // P, Q, R, S; R waits for P, S for P and Q.
  for (const char * name : {"P", "Q", "R", "S"}) {
    MakeClient(name, false);
    manager_->Add(Name(name));
  }
  manager_->Relate(2, 0);
  manager_->Relate(3, 0);
  manager_->Relate(3, 1);
  Start(10);

  // The wake-up, then the sleep: each stage's callbacks start only after the whole previous
  // stage has ended.
  struct Direction
  {
    uint8_t transition;
    const char * goal;
    uint8_t client_state;
    const char * callback;
    std::vector<const char *> early;
    std::vector<const char *> late;
    const char * start;
    const char * client_line;
    std::vector<const char *> order;
    const char * end;
    const std::vector<int> & degrees;
    std::vector<int> expected_degrees;
  };
  const std::vector<Direction> directions = {
    {3,
     "wake",
     kActive,
     "activate",
     {"P", "Q"},
     {"R", "S"},
     "awake_call. unsync",
     " woke up",
     {"P", "Q", "R", "S"},
     "sync awake success",
     manager_->wakeup_degrees,
     {0, 0, 1, 2}},
    {4,
     "sleep",
     kInactive,
     "deactivate",
     {"R", "S"},
     {"P", "Q"},
     "sleep_call. wake",
     " sleep",
     {"R", "S", "P", "Q"},
     "sync sleep success",
     manager_->sleep_degrees,
     {2, 1, 0, 0}},
  };
  for (const auto & d : directions) {
    SCOPED_TRACE(d.goal);
    journal_->Clear();
    logs_.Clear();
    ASSERT_TRUE(manager_->Request(d.transition));
    EXPECT_EQ(manager_->StateLabel(), d.goal);
    EXPECT_TRUE(AllIn(d.client_state));
    for (const char * late : d.late) {
      for (const char * early : d.early) {
        EXPECT_LT(
          journal_->Position(std::string("end ") + d.callback + " " + Name(early)),
          journal_->Position(std::string(d.callback) + " " + Name(late)))
          << early << " before " << late;
      }
    }
    std::vector<std::string> lines = {d.start};
    for (const char * name : d.order) {
      lines.push_back(Name(name) + d.client_line);
    }
    lines.push_back(d.end);
    const auto positions = Positions(logs_.Messages(), lines);
    for (size_t i = 0; i < positions.size(); ++i) {
      ASSERT_GE(positions[i], 0) << lines[i];
      if (i > 0) {
        EXPECT_LT(positions[i - 1], positions[i]) << lines[i];
      }
    }
    EXPECT_EQ(d.degrees, d.expected_degrees);
  }
  EXPECT_EQ(logs_.CountContaining("sync fail"), 0u);
}

TEST_F(InProcessGraph, FailedStageResumesThereDrivingOnlyItsFailedClients)
{
  // Stages {a}, then {b, c}; c fails its first two activations and its first deactivation.
  for (const char * name : {"a", "b", "c"}) {
    MakeClient(name, false);
    manager_->Add(Name(name));
  }
  clients_[2]->activate_failures = 2;
  manager_->Relate(1, 0);
  manager_->Relate(2, 0);
  Start(10);

  EXPECT_FALSE(manager_->WakeUp());
  EXPECT_EQ(logs_.Count("sync fail 1 nodes: " + Name("c") + " "), 1u);
  EXPECT_EQ(
    logs_.Count("ErrorCode: 102600003, wakeup failed, maybe some nodes failed, wait 1 seconds"),
    1u);
  EXPECT_EQ(logs_.Count(Name("a") + " woke up"), 1u);
  EXPECT_EQ(logs_.Count(Name("b") + " woke up"), 0u);
  EXPECT_EQ(clients_[1]->StateId(), kActive);

  for (bool last : {false, true}) {
    journal_->Clear();
    logs_.Clear();
    EXPECT_EQ(manager_->WakeUp(), last);
    // Only c is driven again; earlier stages and b are left alone.
    EXPECT_EQ(
      journal_->Entries(),
      (std::vector<std::string>{"activate " + Name("c"), "end activate " + Name("c")}));
    EXPECT_EQ(logs_.CountContaining("Syncing target state"), 1u);
    EXPECT_EQ(logs_.Count("wakeup interrupt"), 0u);
    EXPECT_EQ(logs_.CountContaining("the atomicity of the system is compromised"), 0u);
  }
  EXPECT_EQ(logs_.Count(Name("b") + " woke up"), 1u);
  EXPECT_EQ(logs_.Count(Name("c") + " woke up"), 1u);
  EXPECT_TRUE(AllIn(kActive));
  EXPECT_FALSE(manager_->in_wakeup_pipe.load());

  // The same for sleep: stages {b, c}, then {a}.
  clients_[1]->deactivate_failures = 1;
  journal_->Clear();
  logs_.Clear();
  EXPECT_FALSE(manager_->Sleep());
  EXPECT_EQ(logs_.Count("sync fail 1 nodes: " + Name("b") + " "), 1u);
  EXPECT_EQ(
    logs_.Count("ErrorCode: 102600004, sleep failed, maybe some nodes failed, wait 1 seconds"), 1u);
  EXPECT_EQ(journal_->Count("deactivate " + Name("a")), 0u);
  journal_->Clear();
  EXPECT_TRUE(manager_->Sleep());
  EXPECT_EQ(journal_->Count("deactivate " + Name("b")), 1u);
  EXPECT_EQ(journal_->Count("deactivate " + Name("c")), 0u);
  EXPECT_EQ(journal_->Count("deactivate " + Name("a")), 1u);
  EXPECT_TRUE(AllIn(kInactive));
  EXPECT_EQ(manager_->sleep_degrees, (std::vector<int>{2, 0, 0}));
}

TEST_F(InProcessGraph, ClientAllowedToFailDoesNotHoldBackItsDependents)
{
  MakeClient("flaky", false)->activate_failures = -1;
  MakeClient("after", false);
  manager_->Add(Name("flaky"), true);
  manager_->Add(Name("after"));
  manager_->Relate(1, 0);
  Start(10);

  EXPECT_TRUE(manager_->WakeUp());
  EXPECT_EQ(clients_[0]->StateId(), kInactive);
  EXPECT_EQ(clients_[1]->StateId(), kActive);
  EXPECT_EQ(logs_.CountContaining("sync fail"), 0u);
  EXPECT_EQ(logs_.Count(Name("flaky") + " woke up"), 1u);
}

TEST_F(InProcessGraph, StageOfFortyClients)
{
  for (int i = 0; i < 40; ++i) {
    const std::string name = "n" + std::to_string(i);
    MakeClient(name, false)->activate_delay_ms = 50;
    manager_->Add(Name(name));
  }
  Start(20);

  ASSERT_TRUE(manager_->WakeUp());
  EXPECT_TRUE(AllIn(kActive));
  EXPECT_EQ(journal_->Entries().size(), 80u);
  EXPECT_EQ(logs_.CountContaining(" woke up"), 40u);
  EXPECT_EQ(logs_.CountContaining("sync fail"), 0u);

  clients_[33]->deactivate_failures = 1;
  EXPECT_FALSE(manager_->Sleep());
  EXPECT_EQ(logs_.Count("sync fail 1 nodes: " + Name("n33") + " "), 1u);
  journal_->Clear();
  ASSERT_TRUE(manager_->Sleep());
  // Positions 32 and above are their own: only n33 is driven again.
  EXPECT_EQ(
    journal_->Entries(),
    (std::vector<std::string>{"deactivate " + Name("n33"), "end deactivate " + Name("n33")}));
  EXPECT_TRUE(AllIn(kInactive));
}

TEST_F(InProcessGraph, NoReadyClientEndsAsFailedStage)
{
  MakeClient("a", false);
  MakeClient("b", false);
  manager_->Add(Name("a"));
  manager_->Add(Name("b"));
  manager_->Relate(0, 1);
  manager_->Relate(1, 0);
  Start(2);

  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(manager_->WakeUp());
    EXPECT_FALSE(manager_->Sleep());
  }
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 102600003, wakeup failed, no node is ready to wake up, waiting nodes: " +
      Name("a") + " " + Name("b")),
    2u);
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 102600004, sleep failed, no node is ready to go to sleep, waiting nodes: " +
      Name("a") + " " + Name("b")),
    2u);
  EXPECT_EQ(logs_.CountContaining("Syncing target state"), 0u);
}

TEST_F(InProcessGraph, SecondCallWhileOneExecutesLeavesItAlone)
{
  MakeClient("slow", false)->activate_delay_ms = 1500;
  MakeClient("next", false);
  manager_->Add(Name("slow"));
  manager_->Add(Name("next"));
  manager_->Relate(1, 0);
  Start(10);

  const rcl_lifecycle_state_s & state = *machine_->current_state.load();
  auto first = std::async(std::launch::async, [&] { return manager_->AwakeCallBack(state); });
  ASSERT_TRUE(logs_.WaitFor(Name("slow") + " Syncing target state: wake", 60s));

  EXPECT_EQ(manager_->AwakeCallBack(state), test_support::CallbackReturn::FAILURE);
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 102600002, the atomicity of the system is compromised, calling wakeup()"),
    1u);

  ASSERT_TRUE(Ready(first, 30s));
  EXPECT_EQ(first.get(), test_support::CallbackReturn::SUCCESS);
  EXPECT_TRUE(AllIn(kActive));
  EXPECT_EQ(logs_.Count(Name("next") + " woke up"), 1u);
  EXPECT_EQ(manager_->wakeup_degrees, (std::vector<int>{0, 1}));
  EXPECT_FALSE(manager_->in_wakeup_pipe.load());
}

TEST_F(InProcessGraph, BusyClientIsWaitedForNotDrivenTwice)
{
  auto slow = MakeClient("slow", false);
  slow->held = true;
  manager_->Add(Name("slow"));
  Start(1);

  EXPECT_FALSE(manager_->WakeUp());
  // The first operation is still inside on_activate: the resumed stage waits for it, in vain.
  EXPECT_FALSE(manager_->WakeUp());
  slow->held = false;
  // Once the operation has recorded its outcome, the next try finds the client awake.
  auto settled = std::async(std::launch::async, [this] { manager_->WaitForClientOperations(); });
  ASSERT_TRUE(Ready(settled, 30s));
  EXPECT_TRUE(manager_->WakeUp());
  EXPECT_EQ(journal_->Count("activate " + Name("slow")), 1u);
  EXPECT_EQ(logs_.Count(Name("slow") + " Syncing target state: wake"), 2u);
  EXPECT_EQ(slow->StateId(), kActive);
}

TEST_F(InProcessGraph, InterruptedEndingLeavesNoStalePositions)
{
  // Wake-up stage {a, b}, then {x}; sleep stage {x}, then {a, b}. b never activates, so its
  // position is still pending when a sleep request stops the wake-up after that stage.
  MakeClient("a", false)->activate_delay_ms = 1500;
  MakeClient("b", false)->activate_failures = -1;
  MakeClient("x", false);
  for (const char * name : {"a", "b", "x"}) {
    manager_->Add(Name(name));
  }
  manager_->Relate(2, 0);
  manager_->Relate(2, 1);
  Start(10);

  auto wake = RequestAsync(3);
  ASSERT_TRUE(logs_.WaitFor(Name("a") + " Syncing target state: wake", 60s));
  auto sleep = RequestAsync(4);
  ASSERT_TRUE(Ready(wake, 30s));
  ASSERT_TRUE(Ready(sleep, 30s));
  EXPECT_TRUE(wake.get());
  EXPECT_EQ(logs_.Count("(wakeup) interrupted successfully"), 1u);
  EXPECT_TRUE(sleep.get());
  EXPECT_EQ(manager_->StateLabel(), "sleep");
  EXPECT_TRUE(AllIn(kInactive));
  EXPECT_EQ(journal_->Count("activate " + Name("x")), 0u);
}

// The end as the executable goes through it: once the manager lets go of its clients, dropping
// it destroys its node, which leaves the graph. A node its clients kept would keep its DDS
// participant up through the process's exit, whose library teardown Cyclone's threads then race.
TEST_F(InProcessGraph, ReleasedManagerLeavesTheGraph)
{
  auto a = MakeClient("a", false);
  manager_->Add(Name("a"));
  Start(10);
  ASSERT_TRUE(manager_->Request(3));
  ASSERT_TRUE(AllIn(kActive));
  const auto graph = a->get_node_graph_interface();
  // Whether the graph comes to list the manager (or not) within a deadline.
  const auto lists = [&graph](bool listed) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
      const auto names = graph->get_node_names();
      const bool found = std::find(names.begin(), names.end(), "/sleep_manager") != names.end();
      if (found == listed || std::chrono::steady_clock::now() >= until) {
        return found == listed;
      }
      std::this_thread::sleep_for(50ms);
    }
  };
  ASSERT_TRUE(lists(true));

  manager_->WaitForClientOperations();
  spinner_.reset();
  executor_.reset();
  manager_->StopClientAnswers();
  manager_->ReleaseClients();
  const std::weak_ptr<test_support::TestManager> held = manager_;
  manager_.reset();
  EXPECT_TRUE(held.expired()) << "something still holds the manager";
  EXPECT_TRUE(lists(false)) << "the manager's node is still in the graph";
}

}  // namespace
