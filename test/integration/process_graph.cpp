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

#include "process_graph.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support
{

TempDir::TempDir()
{
  char pattern[] = "/tmp/sleep_manager_test_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir()
{
  const std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) {
    ADD_FAILURE() << "could not remove " << path_;
  }
}

std::string TempDir::Write(const std::string & name, const std::string & text, bool executable)
{
  const std::string file = path_ + "/" + name;
  std::ofstream(file) << text;
  if (executable) {
    chmod(file.c_str(), 0755);
  }
  return file;
}

std::string MessageOf(const std::string & line)
{
  const size_t at = line.find("]: ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

std::vector<std::string> LogMessages(const Process & process)
{
  std::vector<std::string> messages;
  for (const auto & line : process.lines(Stream::err)) {
    messages.push_back(MessageOf(line));
  }
  return messages;
}

size_t CountMessage(const Process & process, const std::string & message)
{
  size_t count = 0;
  for (const auto & m : LogMessages(process)) {
    count += m == message ? 1 : 0;
  }
  return count;
}

size_t CountContaining(const Process & process, const std::string & part)
{
  size_t count = 0;
  for (const auto & m : LogMessages(process)) {
    count += m.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

bool WaitCount(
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

double StampOfLine(const std::string & line)
{
  const size_t open = line.find("] [");
  return open == std::string::npos ? -1.0 : std::atof(line.c_str() + open + 3);
}

std::vector<double> StampsOf(const Process & process, const std::string & prefix)
{
  std::vector<double> stamps;
  for (const auto & line : process.lines(Stream::err)) {
    if (MessageOf(line).rfind(prefix, 0) == 0) {
      stamps.push_back(StampOfLine(line));
    }
  }
  return stamps;
}

double SystemSeconds()
{
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int FindMessage(const std::vector<std::string> & messages, const std::string & message, int from)
{
  for (size_t i = static_cast<size_t>(from); i < messages.size(); ++i) {
    if (messages[i] == message) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

::testing::AssertionResult InOrder(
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

::testing::AssertionResult WaitInOrder(
  const Process & process, const std::vector<std::string> & expected,
  std::chrono::milliseconds timeout)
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

std::vector<std::string> SplitLines(const std::string & text)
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

bool HasLine(const std::string & text, const std::string & line)
{
  for (const auto & l : SplitLines(text)) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

std::string LastLine(const std::string & text)
{
  const auto lines = SplitLines(text);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->empty()) {
      return *it;
    }
  }
  return "";
}

CommandResult Ros2(const std::vector<std::string> & args, std::chrono::milliseconds timeout)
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

::testing::AssertionResult StartRos2Daemon()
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

std::unique_ptr<Process> StartDemo(
  const std::string & name, const std::vector<std::string> & parameters)
{
  std::vector<std::string> argv = {
    bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=" + name};
  for (const auto & parameter : parameters) {
    argv.push_back("-p");
    argv.push_back(parameter);
  }
  return std::make_unique<Process>(argv);
}

namespace
{

// Whether ros2cli's daemon of this domain holds its XML-RPC port (127.0.0.1, 11511 + domain): it
// binds the port before it starts, and the CLI then asks it. The stand-in's daemon listens
// elsewhere, so there this is always false.
bool RealDaemonListening()
{
  const char * domain = std::getenv("ROS_DOMAIN_ID");
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(11511 + (domain ? std::atoi(domain) : 0)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening =
    connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
  close(fd);
  return listening;
}

}  // namespace

bool WaitListed(const std::vector<std::string> & names, std::chrono::seconds deadline)
{
  const auto until = std::chrono::steady_clock::now() + deadline;
  int in_a_row = 0;
  while (std::chrono::steady_clock::now() < until) {
    // A daemon there before and after the call gave its answer: one listing tells what it knows.
    const bool daemon_before = RealDaemonListening();
    const CommandResult listing = Ros2({"node", "list"});
    bool all = listing.exit_code == 0;
    for (const auto & name : names) {
      all = all && listing.out.find(name + "\n") != std::string::npos;
    }
    in_a_row = all ? in_a_row + 1 : 0;
    if (in_a_row == 2 || (all && daemon_before && RealDaemonListening())) {
      return true;
    }
    if (!all) {
      std::this_thread::sleep_for(200ms);
    }
  }
  return false;
}

std::string LifecycleGet(const std::string & node)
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

std::string ManagerParams(const std::string & body) { return "/**:\n  ros__parameters:\n" + body; }

std::string BuildPath(const std::string & first)
{
  const std::string ros2 = bin_path("ros2");
  std::string path = ros2.substr(0, ros2.rfind('/')) + ":" + std::string(getenv("PATH"));
  return first.empty() ? path : first + ":" + path;
}

std::unique_ptr<Process> StartManager(
  const std::string & params_file, const std::vector<std::string> & extra,
  std::map<std::string, std::string> env)
{
  std::vector<std::string> argv = {
    bin_path("sleep_manager"), "--ros-args", "--params-file", params_file};
  argv.insert(argv.end(), extra.begin(), extra.end());
  env.emplace("PATH", BuildPath());
  return std::make_unique<Process>(argv, env);
}
std::string GraphPlan::Parameters() const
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

std::string GraphPlan::List(const std::vector<std::string> & items)
{
  std::string list = "[";
  for (const auto & item : items) {
    list += (list.size() > 1 ? ", " : "") + item;
  }
  return list + "]";
}

::testing::AssertionResult ProcessGraph::Start(const GraphPlan & plan)
{
  auto clients = StartClients(plan);
  return clients ? StartManager() : clients;
}

::testing::AssertionResult ProcessGraph::StartClients(const GraphPlan & plan)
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

::testing::AssertionResult ProcessGraph::StartManager()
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

}  // namespace test_support
