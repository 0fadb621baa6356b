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

#ifndef INTEROP__REAL_HUMBLE_HPP_
#define INTEROP__REAL_HUMBLE_HPP_

// Processes of a real ROS 2 Humble install next to the stand-in's, in one graph. Only the real
// processes source Humble's setup.bash: its LD_LIBRARY_PATH would load real librcutils into
// the stand-in's binaries, so neither this process nor the stand-in's may carry it.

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

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using std::chrono_literals::operator""min;
using test_support::CommandResult;
using test_support::ExitStatus;
using test_support::Process;

/// Where real Humble was looked for and what was found.
struct HumbleInstall
{
  std::string setup;    // its setup.bash; empty when there is none
  std::string problem;  // why a named install cannot be used; empty when all is well
  std::string distro;   // ROS_DISTRO after sourcing it
};

/// The ROS_DISTRO that `setup` sets; empty when it sets none.
inline std::string SourcedDistro(const std::string & setup)
{
  const auto result = test_support::run_and_capture(
    {"/bin/bash", "-c", "source \"$1\" > /dev/null 2>&1; printf %s \"${ROS_DISTRO:-}\"", "bash",
     setup},
    std::chrono::seconds(30));
  return result.exit_code == 0 ? result.out : std::string();
}

/// $SLEEP_MANAGER_HUMBLE_SETUP ("none" says there is no install), else the default place.
inline HumbleInstall FindHumble()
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
    return {setup, "", SourcedDistro(setup)};
  }
  const std::string standard = "/opt/ros/humble/setup.bash";
  return ::access(standard.c_str(), R_OK) == 0 ? HumbleInstall{standard, "", "humble"}
                                               : HumbleInstall{};
}

/// Where an install can be used: Humble, the only distribution whose wire layout the stand-in
/// speaks. Jazzy's ros_discovery_info carries 16-byte GIDs where Humble's carry 24, so neither
/// side would see the other's nodes.
inline bool Usable(const HumbleInstall & install)
{
  return !install.setup.empty() && install.distro == "humble";
}

inline const HumbleInstall & Humble()
{
  static const HumbleInstall install = FindHumble();
  return install;
}

/// The install's prefix: the folder of its setup.bash.
inline std::string HumblePrefix()
{
  const std::string & setup = Humble().setup;
  return setup.substr(0, setup.rfind('/'));
}

/// Path of an executable a real package installs, e.g. ("lifecycle", "lifecycle_talker").
inline std::string HumbleExecutable(const std::string & package, const std::string & name)
{
  return HumblePrefix() + "/lib/" + package + "/" + name;
}

inline std::string ShellQuoted(const std::string & text)
{
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

/// argv run by a shell that sourced Humble first; exec keeps the pid, so signals reach the
/// real program itself.
inline std::vector<std::string> InHumble(const std::vector<std::string> & argv)
{
  std::vector<std::string> wrapped = {
    "/bin/bash", "-c", "source " + ShellQuoted(Humble().setup) + " && exec \"$@\"", "bash"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

/// The stand-in speaks rmw_cyclonedds' protocol only; unbuffered Python shows a tool's lines
/// as it prints them.
inline std::map<std::string, std::string> HumbleEnv()
{
  return {{"RMW_IMPLEMENTATION", "rmw_cyclonedds_cpp"}, {"PYTHONUNBUFFERED", "1"}};
}

/// Stops a real process with SIGINT: rclpy tools do not end on SIGTERM.
inline ExitStatus Interrupt(Process & process, std::chrono::milliseconds grace = 5s)
{
  process.send_signal(SIGINT);
  const ExitStatus status = process.wait_exit(grace);
  return status.finished() ? status : process.terminate();
}

/// A long-running real process (a node, or a tool that runs until stopped), ended with SIGINT.
class RealProcess : public Process
{
public:
  explicit RealProcess(const std::vector<std::string> & argv) : Process(InHumble(argv), HumbleEnv())
  {
  }

  ~RealProcess() { Interrupt(*this); }
};

/// A real lifecycle_talker named `name`, in its start state (unconfigured).
inline std::unique_ptr<RealProcess> StartRealTalker(const std::string & name)
{
  return std::make_unique<RealProcess>(std::vector<std::string>{
    HumbleExecutable("lifecycle", "lifecycle_talker"), "--ros-args", "-r", "__node:=" + name});
}

/// A real command run to completion; SIGINT after `timeout` (a real `ros2 service call` to a
/// missing service waits for ever).
inline CommandResult RunReal(
  const std::vector<std::string> & argv, std::chrono::milliseconds timeout = 30s)
{
  Process process(InHumble(argv), HumbleEnv());
  process.set_kill_grace(1s);
  CommandResult result;
  ExitStatus status = process.wait_exit(timeout);
  if (!status.finished()) {
    result.timed_out = true;
    status = Interrupt(process, 3s);
  }
  process.wait_output_closed(2s);
  result.out = process.output(test_support::Stream::out);
  result.err = process.output(test_support::Stream::err);
  result.exit_code = status.exited ? status.code : -1;
  result.signal = status.signal;
  return result;
}

/// Whether a verb of the real `ros2` takes --no-daemon (`service call` and `daemon` do not).
inline bool TakesNoDaemon(const std::vector<std::string> & args)
{
  if (args.size() < 2) {
    return false;
  }
  const std::string verb = args[0] + " " + args[1];
  return verb != "service call" && verb != "service type" && args[0] != "daemon";
}

/// The real `ros2`, with --no-daemon where the verb takes it, so that no daemon outlives a test.
/// A direct node may not have discovered the graph yet when it looks: "Node not found" means
/// the node was never contacted, so the call is repeated until `deadline`.
inline CommandResult RealRos2(
  const std::vector<std::string> & args, std::chrono::milliseconds deadline = 30s)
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

/// Runs `args` of the real `ros2` again until `done` holds for its result or `deadline`
/// passes; the last result either way. For read-only verbs that wait on discovery.
inline CommandResult RealRos2Until(
  const std::vector<std::string> & args, const std::function<bool(const CommandResult &)> & done,
  std::chrono::milliseconds deadline = 30s)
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

/// True when every one of `lines` is a whole line of `text`.
inline bool HasLines(const std::string & text, const std::vector<std::string> & lines)
{
  for (const auto & line : lines) {
    if (!test_support::HasLine(text, line)) {
      return false;
    }
  }
  return true;
}

/// Waits until the real `ros2 <verb...>` listing (e.g. {"node", "list"}) shows every name.
inline bool RealWaitListed(
  const std::vector<std::string> & verb, const std::vector<std::string> & names,
  std::chrono::milliseconds deadline = 30s)
{
  const CommandResult result = RealRos2Until(
    verb, [&names](const CommandResult & r) { return r.exit_code == 0 && HasLines(r.out, names); },
    deadline);
  return result.exit_code == 0 && HasLines(result.out, names);
}

/// The real `ros2 lifecycle get <node>` as "<label> [<id>]", or the error text.
inline std::string RealLifecycleGet(const std::string & node)
{
  const CommandResult result = RealRos2({"lifecycle", "get", node});
  return result.exit_code == 0 ? test_support::LastLine(result.out)
                               : "error: " + test_support::LastLine(result.err);
}

/// A command's exit and both its streams, for a failure message.
inline std::string Describe(const CommandResult & r)
{
  return "exit " + std::to_string(r.exit_code) + (r.timed_out ? " (timed out)" : "") +
         "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

/// Skips every test where there is no real Humble, and fails them where a named one is missing.
class Interop : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    if (!Usable(Humble())) {
      return;
    }
    // Real processes write a log file each; keep those out of the user's ~/.ros.
    log_dir_ = std::make_unique<test_support::TempDir>();
    setenv("ROS_LOG_DIR", log_dir_->path().c_str(), 1);
  }

  static void TearDownTestSuite()
  {
    if (Usable(Humble())) {
      // Every verb runs with --no-daemon; should one have started a daemon anyway, end it.
      RunReal({"ros2", "daemon", "stop"}, 20s);
    }
    log_dir_.reset();
  }

  void SetUp() override
  {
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

  inline static std::unique_ptr<test_support::TempDir> log_dir_;
};

}  // namespace interop

#endif  // INTEROP__REAL_HUMBLE_HPP_
