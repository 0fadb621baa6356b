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

// Supervision and absent clients: clients that restart or are changed by hand while the manager
// is awake or asleep, and a prerequisite that only appears after start-up.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "graph_listener.hpp"
#include "process_graph.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

using namespace std::chrono_literals;
using diagnostic_msgs::msg::DiagnosticArray;
using diagnostic_msgs::msg::DiagnosticStatus;
using test_support::CountContaining;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::LifecycleGet;
using test_support::Process;
using test_support::ProcessGraph;
using test_support::Ros2;
using test_support::Shows;
using test_support::StartDemo;
using test_support::StatusOf;
using test_support::Stream;
using test_support::ValueOf;
using test_support::WaitCount;
using test_support::WaitInOrder;

const char * const kSupervised = "    supervise_period: 1\n";

class Supervision : public test_support::GraphListener
{
protected:
  /// Starts the graph and waits until the first tick has woken every client.
  ::testing::AssertionResult StartAwake(ProcessGraph & graph, const GraphPlan & plan)
  {
    auto started = graph.Start(plan);
    if (!started) {
      return started;
    }
    if (!graph.manager().wait_for_line(Stream::err, "timer cancel", 60s)) {
      return ::testing::AssertionFailure() << "no first wake-up\n" << graph.manager().stderr_text();
    }
    return ::testing::AssertionSuccess();
  }

  /// Index of the first diagnosis at or after `from` with this status, or -1 after 60 s.
  int WaitDiagnosis(
    const std::string & name, uint8_t level, const std::string & message, size_t from)
  {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      const auto all = diagnostics_.all();
      for (size_t i = from; i < all.size(); ++i) {
        if (Shows(name, level, message)(all[i])) {
          return static_cast<int>(i);
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  /// Waits for a diagnosis the manager stamped at or after `seconds` (system clock): its
  /// timers have run up to then, whatever the load on the machine.
  bool WaitDiagnosedAt(double seconds)
  {
    return diagnostics_.wait_for(
      [seconds](const DiagnosticArray & array) {
        return array.header.stamp.sec + array.header.stamp.nanosec * 1e-9 >= seconds;
      },
      60s);
  }

  /// Stops the demo `name` with `signal` and starts a new process of that name.
  static std::unique_ptr<Process> Restart(
    ProcessGraph & graph, const std::string & name, int signal,
    const std::vector<std::string> & parameters = {})
  {
    Process & old = graph.demo(name);
    EXPECT_TRUE(old.send_signal(signal));
    EXPECT_TRUE(old.wait_exit(20s).finished());
    return StartDemo(name, parameters);
  }
};

TEST_F(Supervision, RestartedClientIsWokenAgainInStageOrder)
{
  struct Case
  {
    const char * what;
    int signal;
    bool prerequisite;  // restart the prerequisite, else the dependent
  };
  const std::vector<Case> cases = {
    {"prerequisite killed", SIGKILL, true},
    {"dependent interrupted", SIGINT, false},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = c.prerequisite ? "sv_kill_" : "sv_int_";
    const std::string pre = tag + "pre";
    const std::string dep = tag + "dep";
    ProcessGraph graph;
    ASSERT_TRUE(StartAwake(
      graph,
      GraphPlan().Client(pre).Client(dep).Constraint(dep, {pre}).Timing(3, 4).Yaml(kSupervised)));
    auto & manager = graph.manager();
    const std::string restarted = c.prerequisite ? pre : dep;
    const std::string untouched = c.prerequisite ? dep : pre;

    auto fresh = Restart(graph, restarted, c.signal);
    // A killed process may still be listed and asked for a while (the DDS lease), and one
    // round waits out the call that it never answers.
    EXPECT_TRUE(WaitInOrder(
      manager,
      {"client " + restarted + " drifted: found inactive, expected active",
       "supervision: bringing 1 drifted clients back to wake", "awake_call. wake",
       pre + " Syncing target state: wake", pre + " woke up", dep + " Syncing target state: wake",
       dep + " woke up", "sync awake success"},
      60s))
      << manager.stderr_text();
    EXPECT_TRUE(fresh->wait_for_line(Stream::err, "on_activate", 60s));
    EXPECT_EQ(LifecycleGet("/" + restarted), "active [3]");
    // The one in place was queried, not activated again.
    EXPECT_EQ(CountContaining(graph.demo(untouched), "on_activate"), 1u);
    EXPECT_EQ(CountContaining(graph.demo(untouched), "on_deactivate"), 0u);
    EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
  }
}

// The time of the first log line of `process` at or after line `from` whose message starts
// with `prefix`, in seconds as logged; negative when there is none.
double StampOf(const Process & process, const std::string & prefix, size_t from = 0)
{
  const auto lines = process.lines(Stream::err);
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string & line = lines[i];
    if (test_support::MessageOf(line).rfind(prefix, 0) != 0) {
      continue;
    }
    // "[LEVEL] [seconds.nanoseconds] [logger]: message"
    const size_t open = line.find("] [");
    return open == std::string::npos ? -1.0 : std::atof(line.c_str() + open + 3);
  }
  return -1.0;
}

TEST_F(Supervision, KilledClientHoldsNeitherRoundsNorRequestsAndShowsGoneOnceTheGraphDropsIt)
{
  enum class Then
  {
    kRestart,       // a new process of the client starts
    kSleepRequest,  // a request comes while the old one is still listed
    kNothing,       // it stays away
  };
  struct Case
  {
    const char * what;
    const char * name;
    Then then;
  };
  const std::vector<Case> cases = {
    {"restarted", "sv_dead_back", Then::kRestart},
    {"sleep requested meanwhile", "sv_dead_req", Then::kSleepRequest},
    {"left for good", "sv_dead_left", Then::kNothing},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.name;
    const std::string other = name + "_other";
    ProcessGraph graph;
    ASSERT_TRUE(StartAwake(
      graph, GraphPlan()
               .Client(name, {"activate_delay_ms:=200"})
               .Client(other)
               .Yaml(std::string(kSupervised) + "    " + name + ".allow_fail: true\n")
               .Timing(3, 4)));
    auto & manager = graph.manager();
    const size_t from = manager.lines(Stream::err).size();
    Process & old = graph.demo(name);
    ASSERT_TRUE(old.send_signal(SIGKILL));
    ASSERT_TRUE(old.wait_exit(20s).finished());
    // The graph lists the killed process until its lease ends (about 10 s): long enough for a
    // round to be asking it when what follows comes.
    std::this_thread::sleep_for(2s);

    if (c.then == Then::kRestart) {
      auto fresh = StartDemo(name, {"activate_delay_ms:=200"});
      ASSERT_TRUE(fresh->wait_for_line(Stream::err, "on_configure", 60s));
      ASSERT_TRUE(WaitInOrder(
        manager,
        {"client " + name + " drifted: found inactive, expected active",
         "supervision: bringing 1 drifted clients back to wake", name + " woke up",
         "sync awake success"},
        40s))
        << manager.stderr_text();
      ASSERT_TRUE(fresh->wait_for_line(Stream::err, "on_activate", 60s));
      // Within a period, its 200 ms transition and a second once it is up; a round that waits
      // out the dead one's 10 s answer limit takes far longer. Generous for a busy machine.
      const double up = StampOf(*fresh, "on_configure");
      const double back = StampOf(manager, name + " woke up", from);
      ASSERT_GT(up, 0.0);
      EXPECT_LT(back - up, 6.0) << manager.stderr_text();
      EXPECT_EQ(LifecycleGet("/" + name), "active [3]");
    } else if (c.then == Then::kSleepRequest) {
      const auto request = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"}, 60s);
      EXPECT_EQ(request.out, "Transitioning successful\n") << request.err;
      // The request waits for a round's answers, bounded by a fraction of the period, never
      // for the dead one's 10 s.
      const double arrived =
        StampOf(manager, "change state request arrived, target_transition: 4", from);
      const double started = StampOf(manager, "sleep_call.", from);
      ASSERT_GT(arrived, 0.0) << manager.stderr_text();
      ASSERT_GT(started, 0.0) << manager.stderr_text();
      EXPECT_LT(started - arrived, 4.0) << manager.stderr_text();
      EXPECT_EQ(LifecycleGet("/" + other), "inactive [2]");
    } else {
      const std::string status_name = "sleep_manager: " + name;
      // Once the lease has ended, about 8 s from now.
      const int shown = WaitDiagnosis(
        status_name, DiagnosticStatus::ERROR, "absent from the graph", diagnostics_.size());
      ASSERT_GE(shown, 0) << manager.stderr_text();
      const DiagnosticArray diagnosis = diagnostics_.all()[static_cast<size_t>(shown)];
      EXPECT_EQ(ValueOf(*StatusOf(diagnosis, status_name), "state"), "gone");
      // Gone, it is asked no more: three more rounds add no failed call to it.
      const std::string call = "/" + name + "/get_state";
      const size_t calls = CountContaining(manager, call);
      const auto gone = diagnostics_.all()[static_cast<size_t>(shown)].header.stamp;
      ASSERT_TRUE(WaitDiagnosedAt(gone.sec + gone.nanosec * 1e-9 + 3.0));
      EXPECT_EQ(CountContaining(manager, call), calls) << manager.stderr_text();
      EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
      EXPECT_EQ(LifecycleGet("/" + other), "active [3]");
    }
  }
}

// Where the manager or a client is, in each of the words that tell it.
struct Place
{
  const char * manager;      // the manager's label, also a client's state in the diagnosis
  const char * lifecycle;    // a client's lifecycle label
  const char * client_get;   // `ros2 lifecycle get` of a client there
  const char * manager_get;  // `ros2 lifecycle get` of the manager there
  const char * call;         // the manager's first line of a sequence to there
  const char * finished;     // after a client's name once its stage is done
  const char * outcome;      // the manager's last line of a successful sequence to there
};

const Place kWake = {
  "wake", "active", "active [3]", "wake [3]", "awake_call. wake", " woke up", "sync awake success"};
const Place kSleep = {
  "sleep",  "inactive",          "inactive [2]", "sleep [2]", "sleep_call. sleep",
  " sleep", "sync sleep success"};

TEST_F(Supervision, ClientChangedByHandIsBroughtBackAndShownDriftedMeanwhile)
{
  struct Case
  {
    const char * what;
    const char * name;
    const char * request;  // what moves the manager after its first wake-up, or null
    const Place & at;      // the manager's place
    const Place & moved;   // where the client is put by hand
    const char * by_hand;
  };
  const std::vector<Case> cases = {
    {"deactivated while awake", "sv_hand_wake", nullptr, kWake, kSleep, "deactivate"},
    {"activated while asleep", "sv_hand_sleep", "sleep", kSleep, kWake, "activate"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.name;
    const std::string status_name = "sleep_manager: " + name;
    ProcessGraph graph;
    // Slow transitions keep the client out of place long enough for a diagnosis to show it.
    ASSERT_TRUE(StartAwake(
      graph, GraphPlan()
               .Client(name, {"activate_delay_ms:=2000", "deactivate_delay_ms:=2000"})
               .Timing(3, 6)
               .Yaml(kSupervised)));
    auto & manager = graph.manager();
    if (c.request != nullptr) {
      const auto moved = Ros2({"lifecycle", "set", "/sleep_manager", c.request}, 60s);
      ASSERT_EQ(moved.out, "Transitioning successful\n") << moved.err;
    }
    ASSERT_EQ(LifecycleGet("/sleep_manager"), c.at.manager_get);

    const size_t from = diagnostics_.size();
    const auto set = Ros2({"lifecycle", "set", "/" + name, c.by_hand}, 60s);
    ASSERT_EQ(set.out, "Transitioning successful\n") << set.err;
    EXPECT_TRUE(WaitInOrder(
      manager,
      {"client " + name + " drifted: found " + c.moved.lifecycle + ", expected " + c.at.lifecycle,
       std::string("supervision: bringing 1 drifted clients back to ") + c.at.manager, c.at.call,
       name + c.at.finished, c.at.outcome},
      120s))
      << manager.stderr_text();
    EXPECT_EQ(LifecycleGet("/" + name), c.at.client_get);
    EXPECT_EQ(LifecycleGet("/sleep_manager"), c.at.manager_get);

    const std::string drifted =
      std::string("drifted: found ") + c.moved.manager + ", to be brought back";
    const int shown = WaitDiagnosis(status_name, DiagnosticStatus::ERROR, drifted, from);
    ASSERT_GE(shown, 0) << "never shown: " << drifted;
    // Once back in place it is OK again: the drift is not left behind in the diagnosis.
    EXPECT_GE(WaitDiagnosis(status_name, DiagnosticStatus::OK, c.at.manager, shown + 1), 0);
  }
}

TEST_F(Supervision, ClientBackUnconfiguredFailsItsStageAndIsRetriedAtTheResyncPeriod)
{
  ProcessGraph graph;
  ASSERT_TRUE(StartAwake(graph, GraphPlan().Client("sv_unconf").Timing(3, 2).Yaml(kSupervised)));
  auto & manager = graph.manager();

  auto fresh = Restart(graph, "sv_unconf", SIGINT, {"start_state:=unconfigured"});
  ASSERT_TRUE(WaitInOrder(
    manager,
    {"client sv_unconf drifted: found unconfigured, expected active",
     "supervision: bringing 1 drifted clients back to wake", "awake_call. wake",
     "sync fail 1 nodes: sv_unconf ", "sync awake failed", "timer syncing, transition:3"},
    40s))
    << manager.stderr_text();
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");

  // Three more retries at the period of 3 s, not at the supervision period of 1 s, and no
  // supervision round in between. Ticks keep to their schedule, so a late one shortens only the
  // gap after it: three gaps span two periods at least.
  const std::string retry = "timer syncing, transition:3";
  const size_t retries = CountMessage(manager, retry);
  ASSERT_TRUE(WaitCount(manager, retry, retries + 3, 90s)) << manager.stderr_text();
  const auto stamps = test_support::StampsOf(manager, retry);
  ASSERT_GE(stamps.size(), retries + 3);
  EXPECT_GE(stamps[retries + 2] - stamps[retries - 1], 6.0) << manager.stderr_text();
  EXPECT_EQ(CountContaining(manager, "supervision: bringing"), 1u);
  EXPECT_EQ(LifecycleGet("/sv_unconf"), "unconfigured [1]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");
  EXPECT_TRUE(manager.running());
}

TEST_F(Supervision, OffByDefaultLeavesAClientChangedByHand)
{
  ProcessGraph graph;
  ASSERT_TRUE(StartAwake(graph, GraphPlan().Client("sv_off").Timing(1, 2)));
  auto & manager = graph.manager();
  const auto set = Ros2({"lifecycle", "set", "/sv_off", "deactivate"});
  ASSERT_EQ(set.out, "Transitioning successful\n") << set.err;

  // Several periods of a supervised manager, as the manager's clock tells.
  const auto deactivated = test_support::StampsOf(graph.demo("sv_off"), "on_deactivate");
  ASSERT_EQ(deactivated.size(), 1u);
  ASSERT_TRUE(WaitDiagnosedAt(deactivated.front() + 5.0));
  EXPECT_EQ(LifecycleGet("/sv_off"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
  EXPECT_EQ(CountContaining(manager, "drifted"), 0u);
  EXPECT_EQ(CountMessage(manager, "awake_call. wake"), 0u);
  EXPECT_EQ(CountContaining(graph.demo("sv_off"), "on_activate"), 1u);
}

TEST_F(Supervision, AbsentPrerequisiteRegisteredKeepsItsDependentUntilItAppears)
{
  ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("sv_dep")
                            .OtherClient("sv_late")
                            .Constraint("sv_dep", {"sv_late"})
                            .Timing(2, 2)
                            .Yaml("    register_absent_clients: true\n")));
  auto & manager = graph.manager();
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"sv_late not exit", "sv_late is registered all the same: its stages fail until it appears",
     "wake-up stages: [sv_late] -> [sv_dep]"}))
    << manager.stderr_text();

  // Two failed tries, and the dependent never driven.
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"ErrorCode: 101400002, Server:/sv_late/get_state not exist", "sync awake failed",
     "timer syncing, transition:3", "ErrorCode: 101400002, Server:/sv_late/get_state not exist"},
    30s))
    << manager.stderr_text();
  EXPECT_EQ(CountContaining(manager, "sv_dep Syncing"), 0u);
  EXPECT_EQ(LifecycleGet("/sv_dep"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sync_failed [0]");

  auto late = StartDemo("sv_late");
  EXPECT_TRUE(WaitInOrder(
    manager,
    {"sv_late woke up", "sv_dep Syncing target state: wake", "sv_dep woke up", "sync awake success",
     "timer cancel"},
    30s))
    << manager.stderr_text();
  EXPECT_EQ(LifecycleGet("/sv_late"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sv_dep"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
}

}  // namespace
