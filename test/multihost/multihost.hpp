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

#ifndef MULTIHOST__MULTIHOST_HPP_
#define MULTIHOST__MULTIHOST_HPP_

// Processes on the hosts of a network that scripts/multihost.sh made (ctest runs each binary
// through it): the manager, demo clients and `ros2` calls, each in the host given, and faults.
// Compiled once (multihost.cpp) and linked into every test binary.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "process_harness.hpp"

namespace test_support
{

using Clock = std::chrono::steady_clock;

/// Seconds from `from` to `to`, for messages and bounds.
double SecondsBetween(Clock::time_point from, Clock::time_point to);

/// The time stamp of an rcutils log line "[LEVEL] [seconds.nanoseconds] [logger]: message".
std::optional<double> LogTime(const std::string & line);

/// Times of every line of the process's log whose message starts with `prefix`.
std::vector<double> TimesOf(const Process & process, const std::string & prefix);

/// A client of a robot: its host, its name and its constraint list (these wake before it).
struct PlacedClient
{
  std::string host;
  std::string name;
  std::vector<std::string> after;
};

/// The network of this test binary: its name and hosts, as the harness exported them.
class MultiHostTest : public ::testing::Test
{
protected:
  void SetUp() override;

  void TearDown() override;

  /// What a process on `host` needs: that host's Cyclone file, and this build first on PATH.
  std::map<std::string, std::string> HostEnv(const std::string & host) const;

  /// `argv` as run in `host`. With MULTIHOST_HOST_SETUP (a ROS workspace's setup.bash, e.g. of a
  /// real Humble build with SLEEP_MANAGER_BIN_DIR at its programs) each host process sources it
  /// first; this process does not, so that no real library is loaded into it.
  std::vector<std::string> InHost(const std::string & host, std::vector<std::string> argv) const;

  std::unique_ptr<Process> Start(const std::string & host, const std::vector<std::string> & argv);

  CommandResult Run(
    const std::string & host, const std::vector<std::string> & argv,
    std::chrono::milliseconds timeout);

  /// `ros2 ARGS...` on `host`, cut off after `timeout`: a call may never return on a bad link.
  CommandResult Ros2On(
    const std::string & host, const std::vector<std::string> & args,
    std::chrono::milliseconds timeout = 30s);

  /// The ros2 daemon of `host`, in a session of its own, once it serves (see StartRos2Daemon:
  /// a real daemon stopped by an earlier test may hold its port for a while).
  ::testing::AssertionResult StartDaemonOn(const std::string & host);

  /// A demo lifecycle node `name` on `host`; its parameters as "key:=value".
  std::unique_ptr<Process> StartDemoOn(
    const std::string & host, const std::string & name,
    const std::vector<std::string> & parameters = {});

  /// The manager on `host` with this plan's parameters, started once its ready line is logged.
  std::unique_ptr<Process> StartManagerOn(
    const std::string & host, const GraphPlan & plan, const std::string & ready = "sleep stages:");

  /// Whether `ros2 node list` (extra arguments after it) on `host` shows `node`.
  bool Listed(
    const std::string & host, const std::string & node, std::vector<std::string> args = {});

  /// Polls `done` until it holds or `deadline` passes.
  template <typename Predicate>
  static bool WaitUntil(Predicate done, std::chrono::milliseconds deadline)
  {
    const auto until = Clock::now() + deadline;
    while (!done()) {
      if (Clock::now() >= until) {
        return false;
      }
      std::this_thread::sleep_for(200ms);
    }
    return true;
  }

  /// cut, heal or loss (with a percentage) on the link of `host`.
  void Fault(const std::string & fault, const std::string & host, const std::string & extra = "");

  const std::vector<std::string> & hosts() const { return hosts_; }

  /// A demo client whose callbacks take `delay_s` each.
  void StartClient(const PlacedClient & client, double delay_s);

  /// The daemon and `robot`'s clients, then, once host a lists them all, the manager on host a;
  /// waits for its timer's first wake-up.
  void StartRobot(const std::vector<PlacedClient> & robot, double delay_s, int resync_seconds);

  /// `ros2 lifecycle get <node>` asked on `host`, or the error it gave.
  std::string StateOn(const std::string & host, const std::string & node);

  std::string ManagerState() { return StateOn("a", "/sleep_manager"); }

  /// `ros2 lifecycle set /sleep_manager <transition>` on host a, bounded: the real CLI waits
  /// without limit for an answer that a cut link lost.
  CommandResult Request(const std::string & transition);

  /// Where a `callback` of `second` started before that of `first` had ended (its `delay_s`):
  /// over every run of them, or, with `last_only`, over their last runs.
  std::vector<std::string> OrderViolations(
    const std::string & callback, const std::string & first, const std::string & second,
    double delay_s, bool last_only = false);

  std::map<std::string, std::unique_ptr<Process>> clients_;
  std::unique_ptr<Process> manager_;

private:
  std::string name_;
  std::string script_;
  std::string dir_;
  std::vector<std::string> hosts_;
  TempDir scratch_;
};

}  // namespace test_support

#endif  // MULTIHOST__MULTIHOST_HPP_
