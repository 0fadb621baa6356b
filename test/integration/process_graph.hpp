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

#ifndef INTEGRATION__PROCESS_GRAPH_HPP_
#define INTEGRATION__PROCESS_GRAPH_HPP_

// The manager, demo lifecycle nodes and the `ros2` tool as real processes of one ROS graph.
// Compiled once (process_graph.cpp) and linked into every test binary.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process_harness.hpp"

namespace test_support
{

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;
using std::chrono_literals::operator""min;

/// A scratch directory that is removed with everything in it.
class TempDir
{
public:
  TempDir();

  ~TempDir();

  TempDir(const TempDir &) = delete;
  TempDir & operator=(const TempDir &) = delete;

  std::string Write(const std::string & name, const std::string & text, bool executable = false);

  const std::string & path() const { return path_; }

private:
  std::string path_;
};

/// The message of a log line "[LEVEL] [time] [logger]: message", or the line itself.
std::string MessageOf(const std::string & line);

/// Messages of every log line the process wrote so far (its log goes to stderr).
std::vector<std::string> LogMessages(const Process & process);

size_t CountMessage(const Process & process, const std::string & message);

size_t CountContaining(const Process & process, const std::string & part);

/// Waits until the process has logged `message` at least `count` times.
bool WaitCount(
  const Process & process, const std::string & message, size_t count,
  std::chrono::milliseconds timeout);

/// The time of a log line "[LEVEL] [seconds.nanoseconds] [logger]: message" in seconds as
/// logged (the system clock, the one stamps of messages use too); negative when it has none.
double StampOfLine(const std::string & line);

/// The times of the process's log lines whose message starts with `prefix`, in order.
std::vector<double> StampsOf(const Process & process, const std::string & prefix);

/// Seconds on the system clock, as log lines are stamped.
double SystemSeconds();

/// Index of the first message equal to `message` at or after `from`, or -1.
int FindMessage(
  const std::vector<std::string> & messages, const std::string & message, int from = 0);

/// True when every message occurs, in this order.
::testing::AssertionResult InOrder(
  const std::vector<std::string> & messages, const std::vector<std::string> & expected);

/// InOrder on the process's log, waiting up to `timeout` for the lines to arrive: a line can
/// still be in the pipe when the answer that follows it has come back, and far longer on a busy
/// machine.
::testing::AssertionResult WaitInOrder(
  const Process & process, const std::vector<std::string> & expected,
  std::chrono::milliseconds timeout = 30s);

/// The lines of a captured stream, without their line ends.
std::vector<std::string> SplitLines(const std::string & text);

/// True when `line` is one whole line of `text`. Real DDS and real tools may add lines of their
/// own to a stream (Cyclone's notices on stderr), so tests look for theirs among the others.
bool HasLine(const std::string & text, const std::string & line);

/// The last non-empty line of a stream: where a tool says why it failed.
std::string LastLine(const std::string & text);

/// The `ros2` command of this build; the limit is for a call that hangs, well above what a
/// busy machine takes. A `lifecycle` verb that answers "Node not found" asked a graph that had
/// not seen the node yet (a daemon's, on a busy machine, lags behind): it sent nothing, so it is
/// asked again for a while.
CommandResult Ros2(const std::vector<std::string> & args, std::chrono::milliseconds timeout = 90s);

/// Starts the ros2 daemon of this graph for the rest of the test binary (which stops it), and
/// waits until it serves. It runs in a session of its own: the real daemon stays in the process
/// group of the `ros2` that started it, which the harness ends when that call returns.
::testing::AssertionResult StartRos2Daemon();

/// A demo lifecycle node named `name`; its parameters as "key:=value".
std::unique_ptr<Process> StartDemo(
  const std::string & name, const std::vector<std::string> & parameters = {});

/// Waits until `ros2 node list` shows every one of these fully qualified names twice in a row,
/// or once from a real ros2 daemon that was running before the call. The first call without a
/// daemon answers from a node of its own and starts the daemon, which the manager's own listing
/// asks next: only a later answer tells what that daemon knows, and a daemon just started on a
/// busy machine may not know every node yet.
bool WaitListed(const std::vector<std::string> & names, std::chrono::seconds deadline = 60s);

/// `ros2 lifecycle get <node>` as "<label> [<id>]", or the error text.
std::string LifecycleGet(const std::string & node);

/// A parameter file for the manager under "/**", so that a remapped node still reads it.
std::string ManagerParams(const std::string & body);

/// PATH with this build's executables first, as after sourcing a workspace.
std::string BuildPath(const std::string & first = "");

/// The manager started with a parameter file; extra arguments go after it. Its probe finds
/// this build's `ros2` unless `env` gives a PATH of its own.
std::unique_ptr<Process> StartManager(
  const std::string & params_file, const std::vector<std::string> & extra = {},
  std::map<std::string, std::string> env = {});

/// What a scenario starts: demo clients and the manager's parameter file. Calls chain.
class GraphPlan
{
public:
  /// A demo node named `name` that the manager manages; its parameters as "key:=value".
  GraphPlan & Client(const std::string & name, const std::vector<std::string> & parameters = {})
  {
    demos_.push_back({name, parameters});
    client_nodes_.push_back(name);
    return *this;
  }

  /// A client name the graph does not start: absent, or started by the test itself.
  GraphPlan & OtherClient(const std::string & name)
  {
    client_nodes_.push_back(name);
    return *this;
  }

  /// A demo node that runs in the graph but is no client.
  GraphPlan & Bystander(const std::string & name, const std::vector<std::string> & parameters = {})
  {
    demos_.push_back({name, parameters});
    return *this;
  }

  /// `node` wakes after every one of `before` and sleeps before them.
  GraphPlan & Constraint(const std::string & node, const std::vector<std::string> & before)
  {
    constraints_.emplace_back(node, before);
    return *this;
  }

  GraphPlan & Timing(int resync_time, int wait_async_done)
  {
    timing_ = "    resync_time: " + std::to_string(resync_time) +
              "\n    wait_async_done: " + std::to_string(wait_async_done) + "\n";
    return *this;
  }

  /// More parameter lines, indented as the others.
  GraphPlan & Yaml(const std::string & lines)
  {
    yaml_ += lines;
    return *this;
  }

  /// Arguments after the manager's parameter file.
  GraphPlan & ManagerArgs(const std::vector<std::string> & args)
  {
    manager_args_.insert(manager_args_.end(), args.begin(), args.end());
    return *this;
  }

  GraphPlan & ManagerEnv(const std::string & name, const std::string & value)
  {
    manager_env_[name] = value;
    return *this;
  }

  /// The manager line after which it counts as started ("" for none); the stage plan by default.
  GraphPlan & ReadyAt(const std::string & line, std::chrono::seconds deadline = 120s)
  {
    ready_line_ = line;
    ready_deadline_ = deadline;
    return *this;
  }

  /// The body of the manager's parameter file.
  std::string Parameters() const;

private:
  friend class ProcessGraph;

  struct Demo
  {
    std::string name;
    std::vector<std::string> parameters;
  };

  static std::string List(const std::vector<std::string> & items);

  std::vector<Demo> demos_;
  std::vector<std::string> client_nodes_;
  std::vector<std::pair<std::string, std::vector<std::string>>> constraints_;
  std::string timing_;
  std::string yaml_;
  std::vector<std::string> manager_args_;
  std::map<std::string, std::string> manager_env_;
  std::string ready_line_ = "sleep stages:";
  // Start-up asks the real CLI about every client, seconds each on a busy machine.
  std::chrono::seconds ready_deadline_ = 120s;
};

/// The processes of one scenario: its demo nodes, listed in the graph before the manager
/// starts, and the manager on a parameter file in a scratch directory. The manager ends
/// first, the demos last.
class ProcessGraph
{
public:
  /// Starts the demos and the manager; fails when either is not up in time.
  ::testing::AssertionResult Start(const GraphPlan & plan);

  /// Starts the demos, waits until the graph lists them and writes the parameter file.
  ::testing::AssertionResult StartClients(const GraphPlan & plan);

  /// Starts the manager on the parameter file and waits for its ready line.
  ::testing::AssertionResult StartManager();

  Process & manager() { return *manager_; }

  Process & demo(const std::string & name) { return *demos_.at(name); }

  TempDir & dir() { return dir_; }

  const std::string & params_file() const { return params_; }

private:
  GraphPlan plan_;
  std::map<std::string, std::unique_ptr<Process>> demos_;
  TempDir dir_;
  std::string params_;
  std::unique_ptr<Process> manager_;
};

}  // namespace test_support

#endif  // INTEGRATION__PROCESS_GRAPH_HPP_
