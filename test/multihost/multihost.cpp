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

#include "multihost.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <exception>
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

// Fractions of a second are kept, and the result is negative when `to` lies before `from`.
double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// Takes the number after the first "] [" of a log line: "[INFO] [12.5] [node]: text" gives 12.5,
// as stod stops at the closing bracket. A line without that mark, or with no number there, gives
// nullopt.
std::optional<double> LogTime(const std::string & line)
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

// Keeps the order of stderr, so entry k belongs to the k-th matching message; OrderViolations
// pairs runs by that index. Lines without a readable time are left out.
std::vector<double> TimesOf(const Process & process, const std::string & prefix)
{
  std::vector<double> times;
  for (const auto & line : process.lines(Stream::err)) {
    const auto time = LogTime(line);
    // rfind from position 0 matches only at the start of the message, so a prefix quoted later in
    // a line does not count.
    if (time && MessageOf(line).rfind(prefix, 0) == 0) {
      times.push_back(*time);
    }
  }
  return times;
}

void MultiHostTest::SetUp()
{
  const char * name = getenv("MULTIHOST_NAME");
  const char * script = getenv("MULTIHOST_SCRIPT");
  const char * dir = getenv("MULTIHOST_DIR");
  // Checked before any member is set: the skip leaves name_ empty, which is how TearDown knows
  // there is nothing to undo.
  if (name == nullptr || script == nullptr || dir == nullptr) {
    GTEST_SKIP() << "needs the hosts of scripts/multihost.sh run (ctest runs it so)";
  }
  name_ = name;
  script_ = script;
  dir_ = dir;
  // Host names are separated by whitespace. Without the variable hosts_ stays empty and TearDown
  // heals none.
  std::istringstream hosts(getenv("MULTIHOST_HOSTS") != nullptr ? getenv("MULTIHOST_HOSTS") : "");
  for (std::string host; hosts >> host;) {
    hosts_.push_back(host);
  }
}

void MultiHostTest::TearDown()
{
  if (name_.empty()) {
    return;
  }
  // A failed heal ends only that Fault call, so the remaining hosts are still healed and the
  // daemon is still stopped.
  for (const auto & host : hosts_) {
    Fault("heal", host);
  }
  Run("a", {bin_path("ros2"), "daemon", "stop"}, 20s);
}

std::map<std::string, std::string> MultiHostTest::HostEnv(const std::string & host) const
{
  return {
    {"CYCLONEDDS_URI", "file://" + dir_ + "/" + host + "/cyclonedds.xml"},
    {"ROS_LOCALHOST_ONLY", "0"},
    {"PATH", BuildPath()}};
}

// Prefixes are put in front from the inside out. With name_ "m", host "a" and a setup file,
// {"ros2", "node"} becomes ip netns exec m-a bash -c <script> <setup> ros2 node.
std::vector<std::string> MultiHostTest::InHost(
  const std::string & host, std::vector<std::string> argv) const
{
  const char * setup = getenv("MULTIHOST_HOST_SETUP");
  if (setup != nullptr && setup[0] != '\0') {
    // bash takes the setup path as $0 and the command as "$@", so no argument needs quoting. The
    // setup's stdout is dropped to keep it out of captured output, and exec lets the program
    // replace the shell, so signals and the exit code are its own.
    argv.insert(argv.begin(), {"bash", "-c", "source \"$0\" > /dev/null && exec \"$@\"", setup});
  }
  argv.insert(argv.begin(), {"ip", "netns", "exec", name_ + "-" + host});
  return argv;
}

std::unique_ptr<Process> MultiHostTest::Start(
  const std::string & host, const std::vector<std::string> & argv)
{
  return std::make_unique<Process>(InHost(host, argv), HostEnv(host));
}

CommandResult MultiHostTest::Run(
  const std::string & host, const std::vector<std::string> & argv,
  std::chrono::milliseconds timeout)
{
  return run_and_capture(InHost(host, argv), timeout, HostEnv(host));
}

CommandResult MultiHostTest::Ros2On(
  const std::string & host, const std::vector<std::string> & args,
  std::chrono::milliseconds timeout)
{
  std::vector<std::string> argv = {bin_path("ros2")};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(host, argv, timeout);
}

::testing::AssertionResult MultiHostTest::StartDaemonOn(const std::string & host)
{
  // The deadline is checked only before an attempt, so a last attempt can run past it by its own
  // 30 s and 20 s timeouts.
  const auto until = Clock::now() + std::chrono::seconds(90);
  CommandResult start;
  CommandResult status;
  while (Clock::now() < until) {
    // setsid moves the daemon out of the process group that the harness ends with the call; -w
    // waits for the command and passes on its exit code.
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

std::unique_ptr<Process> MultiHostTest::StartDemoOn(
  const std::string & host, const std::string & name, const std::vector<std::string> & parameters)
{
  std::vector<std::string> argv = {
    bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=" + name};
  for (const auto & parameter : parameters) {
    argv.push_back("-p");
    argv.push_back(parameter);
  }
  return Start(host, argv);
}

std::unique_ptr<Process> MultiHostTest::StartManagerOn(
  const std::string & host, const GraphPlan & plan, const std::string & ready)
{
  const std::string params = scratch_.Write("params.yaml", ManagerParams(plan.Parameters()));
  auto manager = Start(host, {bin_path("sleep_manager"), "--ros-args", "--params-file", params});
  // A missing ready line fails the test but does not stop it: the caller still gets the process.
  EXPECT_TRUE(manager->wait_for_line(Stream::err, ready, 60s))
    << "the manager never logged \"" << ready << "\"\n"
    << manager->stderr_text();
  return manager;
}

// `node` must be the full name with its slash, as a whole line is compared. A failed or timed-out
// listing counts as not listed, so callers can poll this.
bool MultiHostTest::Listed(
  const std::string & host, const std::string & node, std::vector<std::string> args)
{
  args.insert(args.begin(), {"node", "list"});
  const CommandResult listing = Ros2On(host, args, 20s);
  return listing.exit_code == 0 && HasLine(listing.out, node);
}

// The script runs outside the hosts' namespaces, unlike commands sent through InHost. A failure is
// fatal but returns only from here; the caller goes on.
void MultiHostTest::Fault(
  const std::string & fault, const std::string & host, const std::string & extra)
{
  std::vector<std::string> argv = {"bash", script_, fault, name_, host};
  if (!extra.empty()) {
    argv.push_back(extra);
  }
  const CommandResult result = run_and_capture(argv, 20s);
  ASSERT_EQ(result.exit_code, 0) << fault << " " << host << ": " << result.err;
}

void MultiHostTest::StartClient(const PlacedClient & client, double delay_s)
{
  // Whole milliseconds, the rest cut off: 1.5 s gives "1500".
  const std::string delay = std::to_string(static_cast<int>(delay_s * 1000));
  // Under a name already in use, the new process starts before the old one is destroyed, and later
  // log checks read only the new one.
  clients_[client.name] = StartDemoOn(
    client.host, client.name, {"activate_delay_ms:=" + delay, "deactivate_delay_ms:=" + delay});
}

// The daemon comes first because the listings below ask host a, and the manager last, once each
// client is visible there. A fatal failure returns only from this method, so a caller has to check
// for it before going on.
void MultiHostTest::StartRobot(
  const std::vector<PlacedClient> & robot, double delay_s, int resync_seconds)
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
  // No transition is requested here: the manager has to reach wake by itself.
  ASSERT_TRUE(WaitUntil([&]() { return ManagerState() == "wake [3]"; }, 30s))
    << manager_->stderr_text();
}

std::string MultiHostTest::StateOn(const std::string & host, const std::string & node)
{
  const CommandResult result = Ros2On(host, {"lifecycle", "get", node}, 20s);
  // The "error: " prefix keeps a failed call from comparing equal to a state such as "wake [3]".
  return result.exit_code == 0 ? LastLine(result.out) : "error: " + LastLine(result.err);
}

CommandResult MultiHostTest::Request(const std::string & transition)
{
  const CommandResult result = Ros2On("a", {"lifecycle", "set", "/sleep_manager", transition}, 60s);
  EXPECT_FALSE(result.timed_out) << transition << " got no answer within 60 s";
  return result;
}

std::vector<std::string> MultiHostTest::OrderViolations(
  const std::string & callback, const std::string & first, const std::string & second,
  double delay_s, bool last_only)
{
  auto earlier = TimesOf(*clients_.at(first), callback);
  auto later = TimesOf(*clients_.at(second), callback);
  std::vector<std::string> violations;
  // Runs are paired by index, so unequal counts would compare unrelated runs; the counts alone are
  // reported then. With last_only the counts may differ, but neither may be zero.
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
    // The times mark when each callback started, so `second` must start at least delay_s after
    // `first`. With a delay of 2, starts at 10.0 and 11.5 are a violation, while 10.0 and 12.0
    // pass. Network namespaces share one system clock, which makes times from different hosts
    // comparable.
    if (earlier[k] + delay_s > later[k]) {
      violations.push_back(
        callback + " #" + std::to_string(k + 1) + ": " + second + " started " +
        std::to_string(later[k] - earlier[k]) + " s after " + first);
    }
  }
  return violations;
}
}  // namespace test_support
