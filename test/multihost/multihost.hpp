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

private:
  std::string name_;
  std::string script_;
  std::string dir_;
  std::vector<std::string> hosts_;
  TempDir scratch_;
};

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

}  // namespace test_support

#endif  // MULTIHOST__MULTIHOST_HPP_
