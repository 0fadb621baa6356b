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
inline double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

/// The time stamp of an rcutils log line "[LEVEL] [seconds.nanoseconds] [logger]: message".
inline std::optional<double> LogTime(const std::string & line)
{
  const size_t open = line.find("] [");
  if (open == std::string::npos) {
    return std::nullopt;
  }
  try {
    return std::stod(line.substr(open + 3));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

/// Times of every line of the process's log whose message starts with `prefix`.
inline std::vector<double> TimesOf(const Process & process, const std::string & prefix)
{
  std::vector<double> times;
  for (const auto & line : process.lines(Stream::err)) {
    const auto time = LogTime(line);
    if (time && MessageOf(line).rfind(prefix, 0) == 0) {
      times.push_back(*time);
    }
  }
  return times;
}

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
  void SetUp() override
  {
    const char * name = getenv("MULTIHOST_NAME");
    const char * script = getenv("MULTIHOST_SCRIPT");
    const char * dir = getenv("MULTIHOST_DIR");
    if (name == nullptr || script == nullptr || dir == nullptr) {
      GTEST_SKIP() << "needs the hosts of scripts/multihost.sh run (ctest runs it so)";
    }
    name_ = name;
    script_ = script;
    dir_ = dir;
    std::istringstream hosts(getenv("MULTIHOST_HOSTS") != nullptr ? getenv("MULTIHOST_HOSTS") : "");
    for (std::string host; hosts >> host;) {
      hosts_.push_back(host);
    }
  }

  void TearDown() override
  {
    if (name_.empty()) {
      return;
    }
    for (const auto & host : hosts_) {
      Fault("heal", host);
    }
    Run("a", {bin_path("ros2"), "daemon", "stop"}, 20s);
  }

  /// What a process on `host` needs: that host's Cyclone file, and this build first on PATH.
  std::map<std::string, std::string> HostEnv(const std::string & host) const
  {
    return {
      {"CYCLONEDDS_URI", "file://" + dir_ + "/" + host + "/cyclonedds.xml"},
      {"ROS_LOCALHOST_ONLY", "0"},
      {"PATH", BuildPath()}};
  }

  /// `argv` as run in `host`. With MULTIHOST_HOST_SETUP (a ROS workspace's setup.bash, e.g. of a
  /// real Humble build with SLEEP_MANAGER_BIN_DIR at its programs) each host process sources it
  /// first; this process does not, so that no real library is loaded into it.
  std::vector<std::string> InHost(const std::string & host, std::vector<std::string> argv) const
  {
    const char * setup = getenv("MULTIHOST_HOST_SETUP");
    if (setup != nullptr && setup[0] != '\0') {
      argv.insert(argv.begin(), {"bash", "-c", "source \"$0\" > /dev/null && exec \"$@\"", setup});
    }
    argv.insert(argv.begin(), {"ip", "netns", "exec", name_ + "-" + host});
    return argv;
  }

  std::unique_ptr<Process> Start(const std::string & host, const std::vector<std::string> & argv)
  {
    return std::make_unique<Process>(InHost(host, argv), HostEnv(host));
  }

  CommandResult Run(
    const std::string & host, const std::vector<std::string> & argv,
    std::chrono::milliseconds timeout)
  {
    return run_and_capture(InHost(host, argv), timeout, HostEnv(host));
  }

  /// `ros2 ARGS...` on `host`, cut off after `timeout`: a call may never return on a bad link.
  CommandResult Ros2On(
    const std::string & host, const std::vector<std::string> & args,
    std::chrono::milliseconds timeout = 30s)
  {
    std::vector<std::string> argv = {bin_path("ros2")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(host, argv, timeout);
  }

  /// The ros2 daemon of `host`, in a session of its own, once it serves (see StartRos2Daemon:
  /// a real daemon stopped by an earlier test may hold its port for a while).
  ::testing::AssertionResult StartDaemonOn(const std::string & host)
  {
    const auto until = Clock::now() + std::chrono::seconds(90);
    CommandResult start;
    CommandResult status;
    while (Clock::now() < until) {
      start = Run(host, {"setsid", "-w", bin_path("ros2"), "daemon", "start"}, 30s);
      status = Ros2On(host, {"daemon", "status"}, 20s);
      if (start.exit_code == 0 && HasLine(status.out, "The daemon is running")) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(500ms);
    }
    return ::testing::AssertionFailure() << "ros2 daemon start: " << start.out << start.err
                                         << "ros2 daemon status: " << status.out << status.err;
  }

  /// A demo lifecycle node `name` on `host`; its parameters as "key:=value".
  std::unique_ptr<Process> StartDemoOn(
    const std::string & host, const std::string & name,
    const std::vector<std::string> & parameters = {})
  {
    std::vector<std::string> argv = {
      bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=" + name};
    for (const auto & parameter : parameters) {
      argv.push_back("-p");
      argv.push_back(parameter);
    }
    return Start(host, argv);
  }

  /// The manager on `host` with this plan's parameters, started once its ready line is logged.
  std::unique_ptr<Process> StartManagerOn(
    const std::string & host, const GraphPlan & plan, const std::string & ready = "sleep stages:")
  {
    const std::string params = scratch_.Write("params.yaml", ManagerParams(plan.Parameters()));
    auto manager = Start(host, {bin_path("sleep_manager"), "--ros-args", "--params-file", params});
    EXPECT_TRUE(manager->wait_for_line(Stream::err, ready, 60s))
      << "the manager never logged \"" << ready << "\"\n"
      << manager->stderr_text();
    return manager;
  }

  /// Whether `ros2 node list` (extra arguments after it) on `host` shows `node`.
  bool Listed(
    const std::string & host, const std::string & node, std::vector<std::string> args = {})
  {
    args.insert(args.begin(), {"node", "list"});
    const CommandResult listing = Ros2On(host, args, 20s);
    return listing.exit_code == 0 && HasLine(listing.out, node);
  }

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
  void Fault(const std::string & fault, const std::string & host, const std::string & extra = "")
  {
    std::vector<std::string> argv = {"bash", script_, fault, name_, host};
    if (!extra.empty()) {
      argv.push_back(extra);
    }
    const CommandResult result = run_and_capture(argv, 20s);
    ASSERT_EQ(result.exit_code, 0) << fault << " " << host << ": " << result.err;
  }

  const std::vector<std::string> & hosts() const { return hosts_; }

  /// A demo client whose callbacks take `delay_s` each.
  void StartClient(const PlacedClient & client, double delay_s)
  {
    const std::string delay = std::to_string(static_cast<int>(delay_s * 1000));
    clients_[client.name] = StartDemoOn(
      client.host, client.name, {"activate_delay_ms:=" + delay, "deactivate_delay_ms:=" + delay});
  }

  /// The daemon and `robot`'s clients, then, once host a lists them all, the manager on host a;
  /// waits for its timer's first wake-up.
  void StartRobot(const std::vector<PlacedClient> & robot, double delay_s, int resync_seconds)
  {
    ASSERT_TRUE(StartDaemonOn("a"));
    GraphPlan plan;
    for (const auto & client : robot) {
      StartClient(client, delay_s);
      plan.OtherClient(client.name);
      if (!client.after.empty()) {
        plan.Constraint(client.name, client.after);
      }
    }
    plan.Timing(resync_seconds, 10);
    for (const auto & client : robot) {
      ASSERT_TRUE(WaitUntil([&]() { return Listed("a", "/" + client.name); }, 30s))
        << client.name << " is not listed on host a";
    }
    manager_ = StartManagerOn("a", plan);
    ASSERT_TRUE(WaitUntil([&]() { return ManagerState() == "wake [3]"; }, 30s))
      << manager_->stderr_text();
  }

  /// `ros2 lifecycle get <node>` asked on `host`, or the error it gave.
  std::string StateOn(const std::string & host, const std::string & node)
  {
    const CommandResult result = Ros2On(host, {"lifecycle", "get", node}, 20s);
    return result.exit_code == 0 ? LastLine(result.out) : "error: " + LastLine(result.err);
  }

  std::string ManagerState() { return StateOn("a", "/sleep_manager"); }

  /// `ros2 lifecycle set /sleep_manager <transition>` on host a, bounded: the real CLI waits
  /// without limit for an answer that a cut link lost.
  CommandResult Request(const std::string & transition)
  {
    const CommandResult result =
      Ros2On("a", {"lifecycle", "set", "/sleep_manager", transition}, 60s);
    EXPECT_FALSE(result.timed_out) << transition << " got no answer within 60 s";
    return result;
  }

  /// Where a `callback` of `second` started before that of `first` had ended (its `delay_s`):
  /// over every run of them, or, with `last_only`, over their last runs.
  std::vector<std::string> OrderViolations(
    const std::string & callback, const std::string & first, const std::string & second,
    double delay_s, bool last_only = false)
  {
    auto earlier = TimesOf(*clients_.at(first), callback);
    auto later = TimesOf(*clients_.at(second), callback);
    std::vector<std::string> violations;
    if (earlier.empty() || later.empty() || (!last_only && earlier.size() != later.size())) {
      violations.push_back(
        first + " ran " + callback + " " + std::to_string(earlier.size()) + " times, " + second +
        " " + std::to_string(later.size()));
      return violations;
    }
    if (last_only) {
      earlier = {earlier.back()};
      later = {later.back()};
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
      if (earlier[k] + delay_s > later[k]) {
        violations.push_back(
          callback + " #" + std::to_string(k + 1) + ": " + second + " started " +
          std::to_string(later[k] - earlier[k]) + " s after " + first);
      }
    }
    return violations;
  }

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
