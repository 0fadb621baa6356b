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

#include "rclcpp/utilities.hpp"

namespace ros2cli
{

namespace
{

std::atomic<int> g_signal{0};

// With its nodes gone quiet for this long, no further participant is expected to answer.
// Sanitizer builds run every peer several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kDiscoveryQuiet = std::chrono::milliseconds(600);
#else
constexpr auto kDiscoveryQuiet = std::chrono::milliseconds(150);
#endif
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
  const auto cap = std::chrono::milliseconds(
    static_cast<int64_t>(std::max(spin_time, kMinimumDiscoveryCap) * 1000.0));
  graph_->settle(kDiscoveryQuiet, cap, with_endpoints, [] { return g_signal.load() != 0; });
  if (g_signal.load() != 0) {
    throw Interrupted{};  // as ros2cli on Ctrl-C: nothing more is printed
  }
  return *graph_;
}

std::vector<NodeName> Session::node_names(bool include_hidden_nodes) const
{
  std::vector<NodeName> names;
  if (!graph_) {
    return names;
  }
  for (const auto & node : graph_->nodes()) {
    if (!include_hidden_nodes && (node.node_name.empty() || node.node_name[0] == '_')) {
      continue;
    }
    const std::string & ns = node.node_namespace;
    const bool slash = !ns.empty() && ns.back() == '/';
    names.push_back(NodeName{node.node_name, ns, ns + (slash ? "" : "/") + node.node_name});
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

double spin_time_from(const std::string & text)
{
  return text.empty() ? kDefaultSpinTime : std::stod(text);
}

}  // namespace ros2cli
