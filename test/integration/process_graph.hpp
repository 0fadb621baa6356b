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
  TempDir()
  {
    char pattern[] = "/tmp/sleep_manager_test_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }

  ~TempDir()
  {
    const std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) {
      ADD_FAILURE() << "could not remove " << path_;
    }
  }

  TempDir(const TempDir &) = delete;
  TempDir & operator=(const TempDir &) = delete;

  std::string Write(const std::string & name, const std::string & text, bool executable = false)
  {
    const std::string file = path_ + "/" + name;
    std::ofstream(file) << text;
    if (executable) {
      chmod(file.c_str(), 0755);
    }
    return file;
  }

  const std::string & path() const { return path_; }

private:
  std::string path_;
};

/// The message of a log line "[LEVEL] [time] [logger]: message", or the line itself.
inline std::string MessageOf(const std::string & line)
{
  const size_t at = line.find("]: ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

/// Messages of every log line the process wrote so far (its log goes to stderr).
inline std::vector<std::string> LogMessages(const Process & process)
{
  std::vector<std::string> messages;
  for (const auto & line : process.lines(Stream::err)) {
    messages.push_back(MessageOf(line));
  }
  return messages;
}

inline size_t CountMessage(const Process & process, const std::string & message)
{
  size_t count = 0;
  for (const auto & m : LogMessages(process)) {
    count += m == message ? 1 : 0;
  }
  return count;
}

inline size_t CountContaining(const Process & process, const std::string & part)
{
  size_t count = 0;
  for (const auto & m : LogMessages(process)) {
    count += m.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

/// Waits until the process has logged `message` at least `count` times.
inline bool WaitCount(
  const Process & process, const std::string & message, size_t count,
  std::chrono::milliseconds timeout)
{
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (CountMessage(process, message) < count) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

/// The time of a log line "[LEVEL] [seconds.nanoseconds] [logger]: message" in seconds as
/// logged (the system clock, the one stamps of messages use too); negative when it has none.
inline double StampOfLine(const std::string & line)
{
  const size_t open = line.find("] [");
  return open == std::string::npos ? -1.0 : std::atof(line.c_str() + open + 3);
}

/// The times of the process's log lines whose message starts with `prefix`, in order.
inline std::vector<double> StampsOf(const Process & process, const std::string & prefix)
{
  std::vector<double> stamps;
  for (const auto & line : process.lines(Stream::err)) {
    if (MessageOf(line).rfind(prefix, 0) == 0) {
      stamps.push_back(StampOfLine(line));
    }
  }
  return stamps;
}

/// Seconds on the system clock, as log lines are stamped.
inline double SystemSeconds()
{
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Index of the first message equal to `message` at or after `from`, or -1.
inline int FindMessage(
  const std::vector<std::string> & messages, const std::string & message, int from = 0)
{
  for (size_t i = static_cast<size_t>(from); i < messages.size(); ++i) {
    if (messages[i] == message) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

/// True when every message occurs, in this order.
inline ::testing::AssertionResult InOrder(
  const std::vector<std::string> & messages, const std::vector<std::string> & expected)
{
  int at = 0;
  for (const auto & message : expected) {
    const int found = FindMessage(messages, message, at);
    if (found < 0) {
      return ::testing::AssertionFailure() << "\"" << message << "\" missing after line " << at;
    }
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}

/// InOrder on the process's log, waiting up to `timeout` for the lines to arrive: a line can
/// still be in the pipe when the answer that follows it has come back, and far longer on a busy
/// machine.
inline ::testing::AssertionResult WaitInOrder(
  const Process & process, const std::vector<std::string> & expected,
  std::chrono::milliseconds timeout = 30s)
{
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto result = InOrder(LogMessages(process), expected);
    if (result || std::chrono::steady_clock::now() >= until) {
      return result;
    }
    std::this_thread::sleep_for(20ms);
  }
}

/// The lines of a captured stream, without their line ends.
inline std::vector<std::string> SplitLines(const std::string & text)
{
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

/// True when `line` is one whole line of `text`. Real DDS and real tools may add lines of their
/// own to a stream (Cyclone's notices on stderr), so tests look for theirs among the others.
inline bool HasLine(const std::string & text, const std::string & line)
{
  for (const auto & l : SplitLines(text)) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

/// The last non-empty line of a stream: where a tool says why it failed.
inline std::string LastLine(const std::string & text)
{
  const auto lines = SplitLines(text);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->empty()) {
      return *it;
    }
  }
  return "";
}

/// The `ros2` command of this build; the limit is for a call that hangs, well above what a
/// busy machine takes. A `lifecycle` verb that answers "Node not found" asked a graph that had
/// not seen the node yet (a daemon's, on a busy machine, lags behind): it sent nothing, so it is
/// asked again for a while.
inline CommandResult Ros2(
  const std::vector<std::string> & args, std::chrono::milliseconds timeout = 90s)
{
  std::vector<std::string> argv = {bin_path("ros2")};
  argv.insert(argv.end(), args.begin(), args.end());
  const bool lifecycle = !args.empty() && args.front() == "lifecycle";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    CommandResult result = run_and_capture(argv, timeout);
    if (
      !lifecycle || LastLine(result.err) != "Node not found" ||
      std::chrono::steady_clock::now() >= until) {
      return result;
    }
    std::this_thread::sleep_for(200ms);
  }
}

/// Starts the ros2 daemon of this graph for the rest of the test binary (which stops it), and
/// waits until it serves. It runs in a session of its own: the real daemon stays in the process
/// group of the `ros2` that started it, which the harness ends when that call returns.
inline ::testing::AssertionResult StartRos2Daemon()
{
  // A real daemon that an earlier call started and the harness ended leaves its port in
  // TIME_WAIT, which the real one does not bind over: for up to a minute `daemon start` then says
  // it is already running while none serves. Until the daemon serves, a listing is made by a node
  // of its own, which may never see a process that ends meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  CommandResult start;
  CommandResult status;
  while (std::chrono::steady_clock::now() < until) {
    start = run_and_capture({"setsid", "-w", bin_path("ros2"), "daemon", "start"}, 30s);
    status = Ros2({"daemon", "status"});
    if (start.exit_code == 0 && status.out == "The daemon is running\n") {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(500ms);
  }
  return ::testing::AssertionFailure() << "ros2 daemon start: " << start.out << start.err
                                       << "ros2 daemon status: " << status.out << status.err;
}

/// A demo lifecycle node named `name`; its parameters as "key:=value".
inline std::unique_ptr<Process> StartDemo(
  const std::string & name, const std::vector<std::string> & parameters = {})
{
  std::vector<std::string> argv = {
    bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=" + name};
  for (const auto & parameter : parameters) {
    argv.push_back("-p");
    argv.push_back(parameter);
  }
  return std::make_unique<Process>(argv);
}

/// Waits until `ros2 node list` shows every one of these fully qualified names twice in a row.
/// The first call without a daemon answers from a node of its own and starts the daemon, which
/// the manager's own listing asks next: only a later answer tells what that daemon knows, and a
/// daemon just started on a busy machine may not know every node yet.
inline bool WaitListed(const std::vector<std::string> & names, std::chrono::seconds deadline = 60s)
{
  const auto until = std::chrono::steady_clock::now() + deadline;
  int in_a_row = 0;
  while (std::chrono::steady_clock::now() < until) {
    const CommandResult listing = Ros2({"node", "list"});
    bool all = listing.exit_code == 0;
    for (const auto & name : names) {
      all = all && listing.out.find(name + "\n") != std::string::npos;
    }
    in_a_row = all ? in_a_row + 1 : 0;
    if (in_a_row == 2) {
      return true;
    }
    if (!all) {
      std::this_thread::sleep_for(200ms);
    }
  }
  return false;
}

/// `ros2 lifecycle get <node>` as "<label> [<id>]", or the error text.
inline std::string LifecycleGet(const std::string & node)
{
  const CommandResult result = Ros2({"lifecycle", "get", node});
  if (result.exit_code == 0) {
    return LastLine(result.out);
  }
  // How it ended too: a call killed by a signal or by the time limit says nothing itself.
  return "error: " + LastLine(result.err) + " (exit status " + std::to_string(result.exit_code) +
         ", signal " + std::to_string(result.signal) + (result.timed_out ? ", timed out" : "") +
         ")";
}

/// A parameter file for the manager under "/**", so that a remapped node still reads it.
inline std::string ManagerParams(const std::string & body)
{
  return "/**:\n  ros__parameters:\n" + body;
}

/// PATH with this build's executables first, as after sourcing a workspace.
inline std::string BuildPath(const std::string & first = "")
{
  const std::string ros2 = bin_path("ros2");
  std::string path = ros2.substr(0, ros2.rfind('/')) + ":" + std::string(getenv("PATH"));
  return first.empty() ? path : first + ":" + path;
}

/// The manager started with a parameter file; extra arguments go after it. Its probe finds
/// this build's `ros2` unless `env` gives a PATH of its own.
inline std::unique_ptr<Process> StartManager(
  const std::string & params_file, const std::vector<std::string> & extra = {},
  std::map<std::string, std::string> env = {})
{
  std::vector<std::string> argv = {
    bin_path("sleep_manager"), "--ros-args", "--params-file", params_file};
  argv.insert(argv.end(), extra.begin(), extra.end());
  env.emplace("PATH", BuildPath());
  return std::make_unique<Process>(argv, env);
}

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
  std::string Parameters() const
  {
    std::string body;
    if (!client_nodes_.empty()) {
      body += "    client_nodes: " + List(client_nodes_) + "\n";
    }
    if (!constraints_.empty()) {
      std::vector<std::string> nodes;
      std::string entries;
      for (const auto & constraint : constraints_) {
        nodes.push_back(constraint.first);
        entries += "      " + constraint.first + ": " + List(constraint.second) + "\n";
      }
      body += "    constraint_node_list: " + List(nodes) + "\n    constraint:\n" + entries;
    }
    return body + timing_ + yaml_;
  }

private:
  friend class ProcessGraph;

  struct Demo
  {
    std::string name;
    std::vector<std::string> parameters;
  };

  static std::string List(const std::vector<std::string> & items)
  {
    std::string list = "[";
    for (const auto & item : items) {
      list += (list.size() > 1 ? ", " : "") + item;
    }
    return list + "]";
  }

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
  ::testing::AssertionResult Start(const GraphPlan & plan)
  {
    auto clients = StartClients(plan);
    return clients ? StartManager() : clients;
  }

  /// Starts the demos, waits until the graph lists them and writes the parameter file.
  ::testing::AssertionResult StartClients(const GraphPlan & plan)
  {
    plan_ = plan;
    std::vector<std::string> names;
    for (const auto & demo : plan_.demos_) {
      demos_[demo.name] = StartDemo(demo.name, demo.parameters);
      names.push_back("/" + demo.name);
    }
    params_ = dir_.Write("params.yaml", ManagerParams(plan_.Parameters()));
    if (!names.empty() && !WaitListed(names)) {
      return ::testing::AssertionFailure() << "the demo nodes are not listed";
    }
    return ::testing::AssertionSuccess();
  }

  /// Starts the manager on the parameter file and waits for its ready line.
  ::testing::AssertionResult StartManager()
  {
    manager_ = test_support::StartManager(params_, plan_.manager_args_, plan_.manager_env_);
    if (
      !plan_.ready_line_.empty() &&
      !manager_->wait_for_line(Stream::err, plan_.ready_line_, plan_.ready_deadline_)) {
      return ::testing::AssertionFailure()
             << "the manager never logged \"" << plan_.ready_line_ << "\"\n"
             << manager_->stderr_text();
    }
    return ::testing::AssertionSuccess();
  }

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
