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

// change_state, its interrupt protocol, the re-sync timer and their races, against client
// lifecycle nodes in this process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "in_process_graph.hpp"
#include "sequence_lines.hpp"
#include "sleep_manager/scope_exit.hpp"

namespace
{

using test_support::InProcessGraph;
using namespace std::chrono_literals;

constexpr uint8_t kInactive = 2;
constexpr uint8_t kActive = 3;

// The retry timer's callback from a thread of its own, every `period`, until destroyed: an
// assertion that returns early then joins it instead of ending the process.
class Ticker
{
public:
  Ticker(test_support::TestManager & manager, std::chrono::milliseconds period)
  : thread_([this, &manager, period] {
    while (!stop_.load()) {
      manager.TimerCallBack();
      std::this_thread::sleep_for(period);
    }
  })
  {
  }

  ~Ticker()
  {
    stop_.store(true);
    thread_.join();
  }

  Ticker(const Ticker &) = delete;
  Ticker & operator=(const Ticker &) = delete;

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Two clients: `first` and `second`, where second waits for first (so it wakes after it and
// sleeps before it).
class Interrupts : public InProcessGraph
{
protected:
  void MakePair(bool active)
  {
    first_ = MakeClient("first", active);
    second_ = MakeClient("second", active);
    manager_->Add(Name("first"));
    manager_->Add(Name("second"));
    manager_->Relate(1, 0);
    Start(10);
    if (active) {
      ASSERT_TRUE(manager_->Request(3));
      logs_.Clear();
      journal_->Clear();
    }
  }

  // The pair, and the stage a request of the other direction stops slowed by `delay_ms`:
  // first's wake-up, or second's sleep (it waits for first). Returns that stage's line.
  std::string MakePairWithSlowStage(bool active, int delay_ms)
  {
    MakePair(active);
    if (active) {
      second_->deactivate_delay_ms = delay_ms;
      return Name("second") + " Syncing target state: sleep";
    }
    first_->activate_delay_ms = delay_ms;
    return Name("first") + " Syncing target state: wake";
  }

  const std::atomic<bool> & InterruptFlag(uint8_t transition)
  {
    return transition == 4 ? manager_->sleep_interrupt : manager_->wakeup_interrupt;
  }

  // Whether a request set `flag` within 30 s.
  static bool WaitSet(const std::atomic<bool> & flag)
  {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!flag.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    return flag.load();
  }

  // A sleep held in second's stage, and a wake-up request waiting for that stage to end.
  void HoldSleepWithAWaitingWakeUp(std::future<bool> & sleep, std::future<bool> & waiting)
  {
    MakePair(true);
    second_->deactivate_delay_ms = 2000;
    sleep = RequestAsync(4);
    ASSERT_TRUE(logs_.WaitFor(Name("second") + " Syncing target state: sleep", 60s));
    waiting = RequestAsync(3);
    ASSERT_TRUE(logs_.WaitFor("detect if we can interrupt here to wake up", 60s));
  }

  std::shared_ptr<test_support::TestClient> first_;
  std::shared_ptr<test_support::TestClient> second_;
};

// A request of the other direction while a sequence runs stops it once its stage is done; the
// stopped sequence counts as done, and the other then runs in full.
struct StoppedSequence
{
  const char * what;
  bool start_active;
  uint8_t running;
  uint8_t stopping;
  const char * detected;
  const char * interrupted;
  // Lines and how often each is logged; `client`, when set, heads the line with its name.
  struct Count
  {
    const char * client;
    const char * line;
    size_t times;
  };
  std::vector<Count> counts;
  const char * never_called;  // a callback of the stage after the stopped one...
  const char * never_driven;  // ...and its client
  const char * goal;
  uint8_t client_state;
};

// gtest names a failing case by this rather than by its bytes.
void PrintTo(const StoppedSequence & c, std::ostream * os) { *os << c.what; }

class StoppedSequences : public Interrupts, public ::testing::WithParamInterface<StoppedSequence>
{
};

TEST_P(StoppedSequences, StopsAfterTheStage)
{
  const StoppedSequence & c = GetParam();
  const std::string stage = MakePairWithSlowStage(c.start_active, 1500);
  const std::atomic<bool> & stopping_flag = InterruptFlag(c.stopping);
  auto running = RequestAsync(c.running);
  ASSERT_TRUE(logs_.WaitFor(stage, 60s));
  auto stopping = RequestAsync(c.stopping);

  ASSERT_TRUE(Ready(running, 30s));
  ASSERT_TRUE(Ready(stopping, 30s));
  EXPECT_TRUE(running.get());
  EXPECT_TRUE(stopping.get());
  EXPECT_EQ(logs_.Count(c.detected), 1u);
  EXPECT_EQ(logs_.Count(c.interrupted), 1u);
  for (const auto & count : c.counts) {
    const std::string line =
      count.client == nullptr ? count.line : Name(count.client) + " " + count.line;
    EXPECT_EQ(logs_.Count(line), count.times) << line;
  }
  EXPECT_EQ(journal_->Count(std::string(c.never_called) + " " + Name(c.never_driven)), 0u);
  EXPECT_EQ(manager_->StateLabel(), c.goal);
  EXPECT_TRUE(AllIn(c.client_state));
  EXPECT_FALSE(stopping_flag.load());
}

INSTANTIATE_TEST_SUITE_P(
  BothDirections, StoppedSequences,
  ::testing::Values(
    StoppedSequence{
      "sleep_during_wake_up",
      false,
      3,
      4,
      "detect if we can interrupt here to sleep",
      "(wakeup) interrupted successfully",
      // The machine passes through "wake"; "sleep interrupt" comes once from the request, once
      // from the sleep that consumes the flag at its start.
      {{nullptr, "sleep_call. wake", 1}, {nullptr, "sleep interrupt", 2}, {"first", "woke up", 0}},
      "activate",
      "second",
      "sleep",
      kInactive},
    StoppedSequence{
      "wake_up_during_sleep",
      true,
      4,
      3,
      "detect if we can interrupt here to wake up",
      "(sleep) interrupted successfully",
      {{nullptr, "wakeup interrupt", 1}},
      "deactivate",
      "first",
      "wake",
      kActive}),
  [](const ::testing::TestParamInfo<StoppedSequence> & info) { return info.param.what; });

TEST_F(Interrupts, SecondWakeUpWhileOneWaitsIsRefused)
{
  std::future<bool> sleep;
  std::future<bool> waiting;
  ASSERT_NO_FATAL_FAILURE(HoldSleepWithAWaitingWakeUp(sleep, waiting));

  EXPECT_FALSE(manager_->Request(3));
  EXPECT_EQ(
    logs_.Count(
      "(WakeUpInterrupt)the atomicity of the system is compromised, return false directly"),
    1u);
  EXPECT_EQ(logs_.Count("wake interrupt was interrupted"), 1u);

  ASSERT_TRUE(Ready(sleep, 30s));
  ASSERT_TRUE(Ready(waiting, 30s));
  EXPECT_TRUE(sleep.get());
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(manager_->StateLabel(), "wake");
  EXPECT_TRUE(AllIn(kActive));
}

TEST_F(Interrupts, SleepRequestCancelsAWaitingWakeUp)
{
  std::future<bool> sleep;
  std::future<bool> waiting;
  ASSERT_NO_FATAL_FAILURE(HoldSleepWithAWaitingWakeUp(sleep, waiting));

  // The sleep already runs, so this request triggers nothing.
  EXPECT_FALSE(manager_->Request(4));
  EXPECT_EQ(logs_.Count("try to interrupt wakeup_interrupt"), 1u);
  EXPECT_EQ(logs_.Count("sleep interrupt dose not interrupt it self"), 1u);
  EXPECT_EQ(logs_.Count("already in the sleep pipe"), 1u);

  ASSERT_TRUE(Ready(waiting, 30s));
  EXPECT_FALSE(waiting.get());
  EXPECT_EQ(logs_.Count("wake interrupt was interrupted"), 1u);
  ASSERT_TRUE(Ready(sleep, 30s));
  EXPECT_TRUE(sleep.get());
  EXPECT_EQ(logs_.Count("(sleep) interrupted successfully"), 0u);
  EXPECT_EQ(manager_->StateLabel(), "sleep");
  EXPECT_TRUE(AllIn(kInactive));
}

// A sequence stops for the other direction's interrupt; at that very moment a second request of
// the sequence's own direction takes the interrupt away. The stop cannot be undone, so that
// second request has to finish the work: neither request may leave it to the other.
struct WithdrawnInterrupt
{
  const char * what;
  bool start_active;
  uint8_t request;  // sent first, and again at the stop
  uint8_t opposite;
  const char * stopped;
  const char * withdrawn;
  const char * refused;
  const char * opposite_gave_up;
  const char * goal;
  uint8_t client_state;
};

class WithdrawnInterrupts : public Interrupts,
                            public ::testing::WithParamInterface<WithdrawnInterrupt>
{
};

TEST_P(WithdrawnInterrupts, LastRequestFinishesTheStoppedSequence)
{
  const WithdrawnInterrupt & c = GetParam();
  const std::string stage = MakePairWithSlowStage(c.start_active, 500);

  std::future<bool> repeated;
  std::atomic<bool> held{false};
  logs_.OnLine([&](const test_support::LogLine & line) {
    if (line.message != c.stopped || held.exchange(true)) {
      return;
    }
    // Holds the stopped sequence right after its decision, while the repeated request runs.
    repeated = RequestAsync(c.request);
    logs_.WaitFor(c.withdrawn, 60s);
    logs_.WaitFor(c.refused, 300ms);
  });

  auto first = RequestAsync(c.request);
  ASSERT_TRUE(logs_.WaitFor(stage, 60s));
  auto opposite = RequestAsync(c.opposite);
  ASSERT_TRUE(WaitSet(InterruptFlag(c.opposite)));

  ASSERT_TRUE(Ready(first, 30s));
  ASSERT_TRUE(Ready(opposite, 30s));
  ASSERT_TRUE(held.load());
  ASSERT_TRUE(Ready(repeated, 30s));
  logs_.OnLine([](const test_support::LogLine &) {});
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(opposite.get());
  EXPECT_TRUE(repeated.get());
  EXPECT_EQ(logs_.Count(c.withdrawn), 1u);
  EXPECT_EQ(logs_.Count(c.opposite_gave_up), 1u);
  EXPECT_EQ(logs_.Count(c.refused), 0u);
  EXPECT_EQ(manager_->StateLabel(), c.goal);
  EXPECT_TRUE(AllIn(c.client_state));
}

INSTANTIATE_TEST_SUITE_P(
  BothDirections, WithdrawnInterrupts,
  ::testing::Values(
    WithdrawnInterrupt{
      "wake_sleep_wake", false, 3, 4, "(wakeup) interrupted successfully",
      "try to interrupt sleep_interrupt", "already in the wake up pipe",
      "sleep interrupt was interrupted", "wake", kActive},
    WithdrawnInterrupt{
      "sleep_wake_sleep", true, 4, 3, "(sleep) interrupted successfully",
      "try to interrupt wakeup_interrupt", "already in the sleep pipe",
      "wake interrupt was interrupted", "sleep", kInactive}),
  [](const ::testing::TestParamInfo<WithdrawnInterrupt> & info) { return info.param.what; });

// A waiting sleep request whose interrupt is taken away (by a wake-up request) and set again (by
// a later sleep request) before it looks again must still give up: otherwise every such round
// leaves one more request blocked on an executor thread until the stage ends, and enough of
// them leave no thread to deliver the clients' answers.
TEST_F(Interrupts, InterruptTakenAndSetAgainIsNotTheWaitersAnyMore)
{
  MakePair(false);
  // Busy until every round below is done, however long they take.
  first_->held = true;
  auto wake = RequestAsync(3);
  ASSERT_TRUE(logs_.WaitFor(Name("first") + " Syncing target state: wake", 30s));
  std::vector<std::future<bool>> sleeps;
  // Let go before the futures wait for their requests, however the test ends.
  const sleep_manage::ScopeExit release([this] { first_->held = false; });
  sleeps.push_back(RequestAsync(4));
  ASSERT_TRUE(WaitSet(manager_->sleep_interrupt));
  for (int round = 0; round < 3; ++round) {
    // Refused, as a wake-up runs, but it takes the waiting sleep request's interrupt away.
    EXPECT_FALSE(manager_->Request(3));
    sleeps.push_back(RequestAsync(4));
    ASSERT_TRUE(WaitSet(manager_->sleep_interrupt));
  }

  // All but the last sleep request give up while the stage is still being driven.
  for (size_t i = 0; i + 1 < sleeps.size(); ++i) {
    ASSERT_TRUE(Ready(sleeps[i], 30s)) << i;
    EXPECT_FALSE(sleeps[i].get()) << i;
  }
  EXPECT_EQ(journal_->Count("end activate " + Name("first")), 0u);
  EXPECT_EQ(logs_.Count("sleep interrupt was interrupted"), 3u);
  first_->held = false;

  ASSERT_TRUE(Ready(wake, 30s));
  ASSERT_TRUE(Ready(sleeps.back(), 30s));
  EXPECT_TRUE(wake.get());
  EXPECT_TRUE(sleeps.back().get());
  EXPECT_EQ(manager_->StateLabel(), "sleep");
  EXPECT_TRUE(AllIn(kInactive));
}

TEST_F(Interrupts, SameDirectionWhileRunningTriggersNothing)
{
  MakePair(false);
  first_->activate_delay_ms = 1500;
  auto wake = RequestAsync(3);
  ASSERT_TRUE(logs_.WaitFor(Name("first") + " Syncing target state: wake", 60s));
  EXPECT_FALSE(manager_->Request(3));
  EXPECT_EQ(logs_.Count("already in the wake up pipe"), 1u);
  ASSERT_TRUE(Ready(wake, 30s));
  EXPECT_TRUE(wake.get());
  EXPECT_EQ(logs_.Count("awake_call. unsync"), 1u);
  EXPECT_EQ(journal_->Count("activate " + Name("first")), 1u);
}

TEST_F(InProcessGraph, UnknownTransitionsAreRefusedWithoutChange)
{
  MakeClient("only", false);
  manager_->Add(Name("only"));
  Start(5);
  for (uint8_t id : {7, 61, 0, 255}) {
    logs_.Clear();
    EXPECT_FALSE(manager_->Request(id));
    EXPECT_EQ(
      logs_.Count(
        "ErrorCode: 102600001, wrong target transition_id: " + std::to_string(id) +
        ", should be awake: 3 or sleep: 4"),
      1u);
    EXPECT_EQ(logs_.CountContaining("ErrFailedCallBack"), 0u);
    EXPECT_EQ(manager_->StateLabel(), "unsync");
    EXPECT_EQ(manager_->resync_transition.load(), 3);
  }
  EXPECT_TRUE(journal_->Entries().empty());
}

TEST_F(InProcessGraph, FailedRequestHandsTheRetryToTheTimer)
{
  struct Case
  {
    uint8_t transition;
    const char * target_label;
    const char * machine_goal;
    int code;
    const char * sequence;
  };
  const std::vector<Case> cases = {
    {3, "transition_awake", "wake", 102600003, "wakeup"},
    {4, "transition_sleep", "sleep", 102600004, "sleep"},
  };
  auto client = MakeClient("flaky", false);
  manager_->Add(Name("flaky"));
  Start(5);

  for (const auto & c : cases) {
    SCOPED_TRACE(c.target_label);
    if (c.transition == 3) {
      client->activate_failures = 1;
    } else {
      client->deactivate_failures = 1;
    }
    // As after an earlier successful retry.
    manager_->resync_timer->cancel();
    logs_.Clear();

    EXPECT_FALSE(manager_->Request(c.transition));
    EXPECT_EQ(manager_->StateLabel(), "sync_failed");
    EXPECT_EQ(manager_->resync_transition.load(), c.transition);
    EXPECT_EQ(logs_.Count(std::string("change timer's target transition: ") + c.target_label), 1u);
    EXPECT_EQ(logs_.Count("ErrFailedCallBack. sync_failed"), 1u);
    EXPECT_EQ(
      logs_.Count(
        "ErrorCode: " + std::to_string(c.code) + ", " + c.sequence +
        " failed, maybe some nodes failed, wait 1 seconds"),
      1u);
    EXPECT_FALSE(manager_->resync_timer->is_canceled());

    logs_.Clear();
    manager_->TimerCallBack();
    EXPECT_EQ(logs_.Count("timer syncing, transition:" + std::to_string(c.transition)), 1u);
    EXPECT_EQ(logs_.Count("timer cancel"), 1u);
    EXPECT_EQ(logs_.Count("wakeup interrupt") + logs_.Count("sleep interrupt"), 0u);
    EXPECT_TRUE(manager_->resync_timer->is_canceled());
    EXPECT_EQ(manager_->StateLabel(), c.machine_goal);

    // In "wake" or "sleep" a tick does nothing at all.
    logs_.Clear();
    manager_->TimerCallBack();
    EXPECT_TRUE(logs_.Lines().empty());
  }
}

TEST_F(InProcessGraph, TickNeverJoinsAnExecutingSequence)
{
  MakeClient("slow", false)->activate_delay_ms = 1500;
  manager_->Add(Name("slow"));
  Start(10);

  auto wake = RequestAsync(3);
  ASSERT_TRUE(logs_.WaitFor(Name("slow") + " Syncing target state: wake", 60s));
  // Still "unsync" while the wake-up runs, yet the tick must leave it alone.
  EXPECT_EQ(manager_->StateLabel(), "unsync");
  manager_->TimerCallBack();
  EXPECT_EQ(logs_.CountContaining("timer syncing"), 0u);
  ASSERT_TRUE(Ready(wake, 30s));
  EXPECT_TRUE(wake.get());
  EXPECT_EQ(logs_.Count("awake_call. unsync"), 1u);
  EXPECT_EQ(logs_.CountContaining("the atomicity of the system is compromised"), 0u);
  EXPECT_EQ(manager_->StateLabel(), "wake");
}

// Bursts of concurrent requests from several callers, with the timer ticking and a client
// failing now and then. Whatever the interleaving, once every request is answered and nothing
// runs, the clients are where the manager says they are, or a retry of theirs is armed.
TEST_F(InProcessGraph, AfterEachBurstTheClientsMatchTheManagersState)
{
  const std::vector<std::string> names = {"a1", "a2", "b1", "b2", "c1", "c2"};
  std::vector<std::shared_ptr<test_support::TestClient>> nodes;
  for (size_t i = 0; i < names.size(); ++i) {
    nodes.push_back(MakeClient(names[i], false));
    nodes.back()->activate_delay_ms = 10 + 10 * static_cast<int>(i % 3);
    nodes.back()->deactivate_delay_ms = 10;
    manager_->Add(Name(names[i]));
  }
  // Three chained stages of two.
  for (int later : {2, 3}) {
    manager_->Relate(later, 0);
    manager_->Relate(later, 1);
  }
  for (int later : {4, 5}) {
    manager_->Relate(later, 2);
    manager_->Relate(later, 3);
  }
  Start(5);

  constexpr int kBursts = 40;
  constexpr int kCallers = 5;
  std::mt19937 random(20261219);
  int mismatches = 0;
  for (int burst = 0; burst < kBursts; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    if (random() % 3 == 0) {
      auto & node = nodes[random() % nodes.size()];
      (random() % 2 == 0 ? node->activate_failures : node->deactivate_failures) = 1;
    }
    {
      const Ticker ticker(*manager_, std::chrono::milliseconds(50));
      std::vector<std::future<void>> callers;
      for (int c = 0; c < kCallers; ++c) {
        const unsigned seed = static_cast<unsigned>(random());
        callers.push_back(std::async(std::launch::async, [this, seed] {
          std::mt19937 own(seed);
          for (int i = 0, n = 1 + static_cast<int>(own() % 3); i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(own() % 60));
            manager_->Request(own() % 2 == 0 ? 3 : 4);
          }
        }));
      }
      for (auto & caller : callers) {
        ASSERT_EQ(caller.wait_for(120s), std::future_status::ready) << "a request never returned";
      }
    }

    const std::string state = manager_->StateLabel();
    bool consistent = false;
    if (state == "wake") {
      consistent = AllIn(kActive) && !manager_->in_wakeup_pipe.load();
    } else if (state == "sleep") {
      consistent = AllIn(kInactive) && !manager_->in_sleep_pipe.load();
    } else if (state == "sync_failed") {
      consistent = !manager_->resync_timer->is_canceled();
    }
    if (!consistent) {
      ++mismatches;
      ADD_FAILURE() << "manager in " << state << " over clients in states " << [&] {
        std::string states;
        for (const auto & node : nodes) {
          states += std::to_string(node->StateId()) + " ";
        }
        return states;
      }();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(InProcessGraph, ConcurrentRequestsAndTicksNeverOverlapSequences)
{
  for (const char * name : {"a", "b", "c", "d"}) {
    auto client = MakeClient(name, false);
    client->activate_delay_ms = 20;
    client->deactivate_delay_ms = 20;
    manager_->Add(Name(name));
  }
  manager_->Relate(2, 0);
  manager_->Relate(3, 1);
  Start(5);

  int answered = 0;
  {
    const Ticker ticker(*manager_, std::chrono::milliseconds(15));
    std::vector<std::future<int>> senders;
    for (int t = 0; t < 8; ++t) {
      senders.push_back(std::async(std::launch::async, [this, t] {
        std::mt19937 random(static_cast<unsigned>(t));
        int returned = 0;
        for (int i = 0; i < 25; ++i) {
          manager_->Request((i + t) % 2 == 0 ? 3 : 4);
          ++returned;
          std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
        }
        return returned;
      }));
    }
    for (auto & sender : senders) {
      ASSERT_EQ(sender.wait_for(240s), std::future_status::ready) << "a request never returned";
      answered += sender.get();
    }
  }
  EXPECT_EQ(answered, 200);
  EXPECT_FALSE(journal_->overlapped.load());

  // The start and end lines of the sequences strictly alternate.
  const test_support::SequenceLines lines = test_support::ReadSequenceLines(logs_.Messages());
  ASSERT_EQ(lines.fault, "");
  EXPECT_FALSE(lines.open);
  const std::string & last_completed = lines.last_completed;
  if (last_completed == "sync awake success") {
    EXPECT_TRUE(AllIn(kActive));
  } else if (last_completed == "sync sleep success") {
    EXPECT_TRUE(AllIn(kInactive));
  }

  // Nothing is left stuck: both directions still work.
  EXPECT_TRUE(manager_->Request(3));
  EXPECT_TRUE(AllIn(kActive));
  EXPECT_TRUE(manager_->Request(4));
  EXPECT_TRUE(AllIn(kInactive));
}

}  // namespace
