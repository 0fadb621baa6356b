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
// Compiled once (real_humble.cpp) and linked into every test binary.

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
std::string SourcedDistro(const std::string & setup);

/// $SLEEP_MANAGER_HUMBLE_SETUP ("none" says there is no install), else the default place.
HumbleInstall FindHumble();

/// Where an install can be used: Humble, the only distribution whose wire layout the stand-in
/// speaks. Jazzy's ros_discovery_info carries 16-byte GIDs where Humble's carry 24, so neither
/// side would see the other's nodes.
bool Usable(const HumbleInstall & install);

const HumbleInstall & Humble();

/// The install's prefix: the folder of its setup.bash.
std::string HumblePrefix();

/// Path of an executable a real package installs, e.g. ("lifecycle", "lifecycle_talker").
std::string HumbleExecutable(const std::string & package, const std::string & name);

std::string ShellQuoted(const std::string & text);

/// argv run by a shell that sourced Humble first; exec keeps the pid, so signals reach the
/// real program itself.
std::vector<std::string> InHumble(const std::vector<std::string> & argv);

/// The stand-in speaks rmw_cyclonedds' protocol only; unbuffered Python shows a tool's lines
/// as it prints them.
std::map<std::string, std::string> HumbleEnv();

/// Stops a real process with SIGINT: rclpy tools do not end on SIGTERM.
ExitStatus Interrupt(Process & process, std::chrono::milliseconds grace = 5s);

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
std::unique_ptr<RealProcess> StartRealTalker(const std::string & name);

/// A real command run to completion; SIGINT after `timeout` (a real `ros2 service call` to a
/// missing service waits for ever).
CommandResult RunReal(
  const std::vector<std::string> & argv, std::chrono::milliseconds timeout = 30s);

/// Whether a verb of the real `ros2` takes --no-daemon (`service call` and `daemon` do not).
bool TakesNoDaemon(const std::vector<std::string> & args);

/// The real `ros2`, with --no-daemon where the verb takes it, so that no daemon outlives a test.
/// A direct node may not have discovered the graph yet when it looks: "Node not found" means
/// the node was never contacted, so the call is repeated until `deadline`.
CommandResult RealRos2(
  const std::vector<std::string> & args, std::chrono::milliseconds deadline = 30s);

/// Runs `args` of the real `ros2` again until `done` holds for its result or `deadline`
/// passes; the last result either way. For read-only verbs that wait on discovery.
CommandResult RealRos2Until(
  const std::vector<std::string> & args, const std::function<bool(const CommandResult &)> & done,
  std::chrono::milliseconds deadline = 30s);

/// True when every one of `lines` is a whole line of `text`.
bool HasLines(const std::string & text, const std::vector<std::string> & lines);

/// Waits until the real `ros2 <verb...>` listing (e.g. {"node", "list"}) shows every name.
bool RealWaitListed(
  const std::vector<std::string> & verb, const std::vector<std::string> & names,
  std::chrono::milliseconds deadline = 30s);

/// The real `ros2 lifecycle get <node>` as "<label> [<id>]", or the error text.
std::string RealLifecycleGet(const std::string & node);

/// A command's exit and both its streams, for a failure message.
std::string Describe(const CommandResult & r);

/// Skips every test where there is no real Humble, and fails them where a named one is missing.
class Interop : public ::testing::Test
{
protected:
  static void SetUpTestSuite();

  static void TearDownTestSuite();

  void SetUp() override;

  inline static std::unique_ptr<test_support::TempDir> log_dir_;
};

}  // namespace interop

#endif  // INTEROP__REAL_HUMBLE_HPP_
