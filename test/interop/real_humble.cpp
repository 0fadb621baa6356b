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

#include "real_humble.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "process_harness.hpp"

namespace interop
{

// Locates a ROS 2 Humble install and runs its `ros2` command and executables as child processes
// for the interop tests. The install is looked up once and shared through Humble(); the fixture's
// SetUp turns it into a run, a skip or a failure. A command passes from RealRos2Until through
// RealRos2 to RunReal, which wraps it so that bash sources the setup file first. The path and
// wrapping helpers do not check the install themselves, so call them only once Usable(Humble())
// holds.
std::string SourcedDistro(const std::string & setup)
{
  // The path travels as `$1`, with "bash" filling `$0`, so it needs no quoting. Output from
  // sourcing is discarded, leaving only the distribution name on stdout.
  const auto result = test_support::run_and_capture(
    {"/bin/bash", "-c", "source \"$1\" > /dev/null 2>&1; printf %s \"${ROS_DISTRO:-}\"", "bash",
     setup},
    std::chrono::seconds(30));
  return result.exit_code == 0 ? result.out : std::string();
}

// The environment variable wins over the standard path, and an empty value counts as unset. "none"
// gives an empty install, which skips the tests, while an unreadable path gives a problem, which
// fails them.
HumbleInstall FindHumble()
{
  const char * named = std::getenv("SLEEP_MANAGER_HUMBLE_SETUP");
  if (named != nullptr && named[0] != '\0') {
    const std::string setup(named);
    if (setup == "none") {
      return {};
    }
    if (::access(setup.c_str(), R_OK) != 0) {
      return {"", "SLEEP_MANAGER_HUMBLE_SETUP names " + setup + ", which cannot be read", ""};
    }
    // A named setup may belong to another distribution, so it is asked; the standard path below is
    // taken as Humble without starting a shell.
    return {setup, "", SourcedDistro(setup)};
  }
  const std::string standard = "/opt/ros/humble/setup.bash";
  return ::access(standard.c_str(), R_OK) == 0 ? HumbleInstall{standard, "", "humble"}
                                               : HumbleInstall{};
}

bool Usable(const HumbleInstall & install)
{
  return !install.setup.empty() && install.distro == "humble";
}

const HumbleInstall & Humble()
{
  // Initialised on the first call, so later changes to the environment variable have no effect in
  // this process.
  static const HumbleInstall install = FindHumble();
  return install;
}

std::string HumblePrefix()
{
  // Drops the file name: "/opt/ros/humble/setup.bash" gives "/opt/ros/humble".
  const std::string & setup = Humble().setup;
  return setup.substr(0, setup.rfind('/'));
}

std::string HumbleExecutable(const std::string & package, const std::string & name)
{
  return HumblePrefix() + "/lib/" + package + "/" + name;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: `it's` becomes `'it'\''s'`.
std::string ShellQuoted(const std::string & text)
{
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::vector<std::string> InHumble(const std::vector<std::string> & argv)
{
  // `exec` replaces bash with the command, so signals and the exit status are the command's own.
  // `"$@"` keeps arguments with spaces whole.
  std::vector<std::string> wrapped = {
    "/bin/bash", "-c", "source " + ShellQuoted(Humble().setup) + " && exec \"$@\"", "bash"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

std::map<std::string, std::string> HumbleEnv()
{
  return {{"RMW_IMPLEMENTATION", "rmw_cyclonedds_cpp"}, {"PYTHONUNBUFFERED", "1"}};
}

// SIGINT gives the process a chance to shut down in its own way; terminate() follows only if it
// outlives the grace period.
ExitStatus Interrupt(Process & process, std::chrono::milliseconds grace)
{
  process.send_signal(SIGINT);
  const ExitStatus status = process.wait_exit(grace);
  return status.finished() ? status : process.terminate();
}

std::unique_ptr<RealProcess> StartRealTalker(const std::string & name)
{
  return std::make_unique<RealProcess>(std::vector<std::string>{
    HumbleExecutable("lifecycle", "lifecycle_talker"), "--ros-args", "-r", "__node:=" + name});
}

CommandResult RunReal(const std::vector<std::string> & argv, std::chrono::milliseconds timeout)
{
  Process process(InHumble(argv), HumbleEnv());
  process.set_kill_grace(1s);
  CommandResult result;
  ExitStatus status = process.wait_exit(timeout);
  if (!status.finished()) {
    result.timed_out = true;
    status = Interrupt(process, 3s);
  }
  // A descendant can hold the pipes open after the process has exited, so the wait for the
  // remaining output is bounded.
  process.wait_output_closed(2s);
  result.out = process.output(test_support::Stream::out);
  result.err = process.output(test_support::Stream::err);
  // -1 marks a process that did not exit by itself, for example one ended by a signal.
  result.exit_code = status.exited ? status.code : -1;
  result.signal = status.signal;
  return result;
}

bool TakesNoDaemon(const std::vector<std::string> & args)
{
  if (args.size() < 2) {
    return false;
  }
  const std::string verb = args[0] + " " + args[1];
  return verb != "service call" && verb != "service type" && args[0] != "daemon";
}

// Retries only while the last stderr line is "Node not found", since discovery may lag behind a
// node's start; other failures return at once. Each attempt gets the time left but at least one
// second, so with 100 ms left it may still run 1000 ms, past the deadline.
CommandResult RealRos2(const std::vector<std::string> & args, std::chrono::milliseconds deadline)
{
  std::vector<std::string> argv = {"ros2"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (TakesNoDaemon(args)) {
    argv.push_back("--no-daemon");
  }
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
    CommandResult result = RunReal(argv, std::max(left, std::chrono::milliseconds(1000)));
    if (
      test_support::LastLine(result.err) != "Node not found" ||
      std::chrono::steady_clock::now() >= until) {
      return result;
    }
    std::this_thread::sleep_for(200ms);
  }
}

// Runs at least once and returns the last result even when `done` never held, so callers must
// check it again.
CommandResult RealRos2Until(
  const std::vector<std::string> & args, const std::function<bool(const CommandResult &)> & done,
  std::chrono::milliseconds deadline)
{
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
    CommandResult result = RealRos2(args, std::max(left, std::chrono::milliseconds(1000)));
    if (done(result) || std::chrono::steady_clock::now() >= until) {
      return result;
    }
    std::this_thread::sleep_for(200ms);
  }
}

bool HasLines(const std::string & text, const std::vector<std::string> & lines)
{
  for (const auto & line : lines) {
    if (!test_support::HasLine(text, line)) {
      return false;
    }
  }
  return true;
}

bool RealWaitListed(
  const std::vector<std::string> & verb, const std::vector<std::string> & names,
  std::chrono::milliseconds deadline)
{
  const CommandResult result = RealRos2Until(
    verb, [&names](const CommandResult & r) { return r.exit_code == 0 && HasLines(r.out, names); },
    deadline);
  // Checked again because the result may be the one left at the deadline.
  return result.exit_code == 0 && HasLines(result.out, names);
}

// The "error: " prefix keeps a failure from matching an expected state while showing its reason in
// the assertion.
std::string RealLifecycleGet(const std::string & node)
{
  const CommandResult result = RealRos2({"lifecycle", "get", node});
  return result.exit_code == 0 ? test_support::LastLine(result.out)
                               : "error: " + test_support::LastLine(result.err);
}

std::string Describe(const CommandResult & r)
{
  return "exit " + std::to_string(r.exit_code) + (r.timed_out ? " (timed out)" : "") +
         "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

void Interop::SetUpTestSuite()
{
  if (!Usable(Humble())) {
    return;
  }
  // Real processes write a log file each; keep those out of the user's ~/.ros.
  log_dir_ = std::make_unique<test_support::TempDir>();
  setenv("ROS_LOG_DIR", log_dir_->path().c_str(), 1);
}

void Interop::TearDownTestSuite()
{
  if (Usable(Humble())) {
    // Every verb runs with --no-daemon; should one have started a daemon anyway, end it.
    RunReal({"ros2", "daemon", "stop"}, 20s);
  }
  // Released last, because stopping the daemon above also runs a real process that may log there.
  log_dir_.reset();
}

void Interop::SetUp()
{
  // Tested before the empty setup, because an unreadable path leaves that empty too and would
  // otherwise be skipped instead of failing.
  if (!Humble().problem.empty()) {
    FAIL() << Humble().problem;
  }
  if (Humble().setup.empty()) {
    GTEST_SKIP() << "real ROS 2 Humble not found (set SLEEP_MANAGER_HUMBLE_SETUP or install it "
                    "in /opt/ros/humble): interop test skipped";
  }
  if (!Usable(Humble())) {
    GTEST_SKIP() << Humble().setup << " is ROS 2 "
                 << (Humble().distro.empty() ? "of no known distribution" : Humble().distro)
                 << ", not Humble: interop tests are Humble-only (the stand-in speaks Humble's "
                    "ros_discovery_info layout): skipped";
  }
}
}  // namespace interop
