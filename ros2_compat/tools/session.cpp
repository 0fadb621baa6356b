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

#include "session.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/utilities.hpp"
#include "verbs.hpp"

namespace ros2cli
{

namespace
{

std::atomic<int> g_signal{0};

// Participants already seen get this long at least to deliver their node lists.
constexpr double kMinimumDiscoveryCap = 2.0;

sigset_t termination_signals()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Signals are blocked in every thread and taken here, so the first one can shut the context
// down (which unwinds discovery, waits and spins in the main thread) outside a signal handler.
void wait_for_signals()
{
  const sigset_t set = termination_signals();
  int signal_number = 0;
  if (sigwait(&set, &signal_number) != 0) {
    return;
  }
  g_signal = signal_number;
  rclcpp::shutdown();
  // The main thread normally exits promptly; a second signal or a stuck call ends it anyway.
  const timespec grace{2, 0};
  sigtimedwait(&set, nullptr, &grace);
  std::fflush(stdout);
  _exit(signal_number == SIGINT ? 2 : 1);
}

}  // namespace

Session::Session()
{
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(wait_for_signals).detach();

  const char * argv[] = {"ros2"};
  rclcpp::init(1, argv, rclcpp::InitOptions(), rclcpp::SignalHandlerOptions::None);
  // As ros2cli's direct node: no parameter services of its own.
  node_ = std::make_shared<rclcpp::Node>(
    "_ros2cli_" + std::to_string(getpid()), rclcpp::NodeOptions().start_parameter_services(false));
  executor_ = std::make_unique<rclcpp::executors::SingleThreadedExecutor>();
  executor_->add_node(node_);
}

Session::~Session()
{
  executor_.reset();
  graph_.reset();
  node_.reset();
  rclcpp::shutdown();
}

int Session::interrupting_signal() { return g_signal.load(); }

rclcpp::detail::DdsGraph & Session::discover(double spin_time, bool with_endpoints)
{
  if (!graph_) {
    auto dds = node_->get_node_base_interface()->get_context()->get_dds();
    graph_ = std::make_unique<rclcpp::detail::DdsGraph>(dds->participant());
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto spin = std::chrono::milliseconds(static_cast<int64_t>(spin_time * 1000.0));
  const auto cap = std::chrono::milliseconds(
    static_cast<int64_t>(std::max(spin_time, kMinimumDiscoveryCap) * 1000.0));
  auto interrupted = [] { return g_signal.load() != 0; };
  // ros2cli's direct node spins the whole spin time before it looks: a quiet moment sooner is
  // no proof that the others have all been heard from, least of all on a busy machine.
  graph_->wait_for([](const rclcpp::detail::DdsGraph &) { return false; }, spin, interrupted);
  const auto left =
    std::chrono::duration_cast<std::chrono::milliseconds>(start + cap - Clock::now());
  graph_->settle(
    kDiscoveryQuiet, std::max(left, std::chrono::milliseconds(0)), with_endpoints, interrupted);
  if (g_signal.load() != 0) {
    throw Interrupted{};  // as ros2cli on Ctrl-C: nothing more is printed
  }
  return *graph_;
}

rclcpp::detail::DdsGraph & Session::discover_lifecycle_node(
  double spin_time, const std::string & full_name)
{
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto cap = std::chrono::milliseconds(
    static_cast<int64_t>(std::max(spin_time, kMinimumDiscoveryCap) * 1000.0));
  discover(spin_time, true);
  const std::string request_topic = "rq" + full_name + "/get_stateRequest";
  auto serves_get_state = [&](const rclcpp::detail::DdsGraph & graph) {
    if (!graph.has_endpoint(request_topic, "lifecycle_msgs::srv::dds_::GetState_Request_", true)) {
      return false;
    }
    bool found = false;
    graph.for_each_node([&](const rclcpp::detail::GraphNode & node) {
      found = found || make_node_name(node.node_namespace, node.node_name).full_name == full_name;
    });
    return found;
  };
  // Quiet after the others is no proof of absence: the one looked for may still be on its way.
  const auto left =
    std::chrono::duration_cast<std::chrono::milliseconds>(start + cap - Clock::now());
  if (left.count() > 0 && !serves_get_state(*graph_)) {
    graph_->wait_for(serves_get_state, left, [] { return g_signal.load() != 0; });
    if (g_signal.load() != 0) {
      throw Interrupted{};
    }
  }
  return *graph_;
}

std::vector<NodeName> Session::node_names(bool include_hidden_nodes) const
{
  if (!graph_) {
    return {};
  }
  return visible_nodes(snapshot_of(*graph_, false), include_hidden_nodes);
}

GraphSnapshot Session::snapshot(double spin_time, bool with_endpoints)
{
  return snapshot_of(discover(spin_time, with_endpoints), with_endpoints);
}

NodeName make_node_name(const std::string & node_namespace, const std::string & name)
{
  const bool slash = !node_namespace.empty() && node_namespace.back() == '/';
  return NodeName{name, node_namespace, node_namespace + (slash ? "" : "/") + name};
}

GraphSnapshot snapshot_of(const rclcpp::detail::DdsGraph & graph, bool with_endpoints)
{
  GraphSnapshot snapshot;
  for (const auto & node : graph.nodes()) {
    snapshot.nodes.push_back(make_node_name(node.node_namespace, node.node_name));
  }
  if (with_endpoints) {
    snapshot.services = graph.services();
    snapshot.topics = graph.topics();
  }
  return snapshot;
}

std::vector<NodeName> visible_nodes(const GraphSnapshot & snapshot, bool include_hidden_nodes)
{
  std::vector<NodeName> names;
  for (const auto & node : snapshot.nodes) {
    if (include_hidden_nodes || (!node.name.empty() && node.name[0] != '_')) {
      names.push_back(node);
    }
  }
  return names;
}

bool is_hidden_name(const std::string & name)
{
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string::npos) {
      end = name.size();
    }
    if (end > pos && name[pos] == '_') {
      return true;
    }
    pos = end + 1;
  }
  return false;
}

std::string python_repr(const std::string & text)
{
  const bool has_single = text.find('\'') != std::string::npos;
  const bool has_double = text.find('"') != std::string::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (unsigned char c : text) {
    if (c == quote || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

ExitCode fail(const std::string & message)
{
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

double spin_time_from(const std::string & text)
{
  return text.empty() ? kDefaultSpinTime : std::stod(text);
}

}  // namespace ros2cli
