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

#ifndef ROS2_COMPAT__TOOLS__SESSION_HPP_
#define ROS2_COMPAT__TOOLS__SESSION_HPP_

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/executors.hpp"
#include "rclcpp/node.hpp"

namespace ros2cli
{

/// A verb's outcome: its exit status (0 fine, 1 a failure already reported on stderr).
using ExitCode = int;

/// Thrown when SIGINT or SIGTERM cut a call short; main maps the signal to the exit status.
struct Interrupted
{
};

struct NodeName
{
  std::string name;
  std::string node_namespace;
  std::string full_name;
};

/// What the listing verbs need of the graph: every node (hidden ones included) and, when asked
/// for, the services and topics with their types.
struct GraphSnapshot
{
  std::vector<NodeName> nodes;
  rclcpp::detail::ServiceNamesAndTypes services;
  rclcpp::detail::ServiceNamesAndTypes topics;
};

NodeName make_node_name(const std::string & node_namespace, const std::string & name);

GraphSnapshot snapshot_of(const rclcpp::detail::DdsGraph & graph, bool with_endpoints);

/// The nodes `ros2node.api.get_node_names` gives: without hidden ones unless asked for.
std::vector<NodeName> visible_nodes(const GraphSnapshot & snapshot, bool include_hidden_nodes);

/// What one `ros2` call needs from ROS: the hidden direct node `_ros2cli_<pid>`, its view of
/// the graph, an executor for service calls, and Ctrl-C / SIGTERM handling that unwinds them.
class Session
{
public:
  Session();
  ~Session();

  Session(const Session &) = delete;
  Session & operator=(const Session &) = delete;

  rclcpp::Node::SharedPtr node() const { return node_; }

  /// Gather discovery: returns once the graph has settled, or after `spin_time` seconds at
  /// most when something expected never shows up.
  rclcpp::detail::DdsGraph & discover(double spin_time, bool with_endpoints);

  /// discover(), and then, until the node `full_name` serves `<full_name>/get_state`, more of it
  /// within the same bound.
  rclcpp::detail::DdsGraph & discover_lifecycle_node(
    double spin_time, const std::string & full_name);

  /// Node names as `ros2node.api.get_node_names` gives them, from the last discovery.
  std::vector<NodeName> node_names(bool include_hidden_nodes) const;

  /// discover(), then what it found.
  GraphSnapshot snapshot(double spin_time, bool with_endpoints);

  /// Spin the node until the future is ready; false when interrupted by a signal.
  template <typename FutureT>
  bool spin_until_complete(const FutureT & future)
  {
    return executor_->spin_until_future_complete(future) == rclcpp::FutureReturnCode::SUCCESS;
  }

  /// The same, giving up after `timeout`; throws Interrupted when a signal cut it short.
  template <typename FutureT>
  bool spin_until_complete(const FutureT & future, std::chrono::nanoseconds timeout)
  {
    const auto code = executor_->spin_until_future_complete(future, timeout);
    if (interrupting_signal() != 0) {
      throw Interrupted{};
    }
    return code == rclcpp::FutureReturnCode::SUCCESS;
  }

  /// Signal that interrupted this call (SIGINT or SIGTERM), or 0.
  static int interrupting_signal();

private:
  rclcpp::Node::SharedPtr node_;
  std::unique_ptr<rclcpp::executors::SingleThreadedExecutor> executor_;
  std::unique_ptr<rclcpp::detail::DdsGraph> graph_;
};

/// Hidden names have a component starting with '_' (nodes: the name itself).
bool is_hidden_name(const std::string & name);

/// Python's repr() of a str.
std::string python_repr(const std::string & text);

/// With its nodes gone quiet for this long, no further participant is expected to answer.
/// Sanitizer builds run every peer several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds kDiscoveryQuiet{600};
#else
constexpr std::chrono::milliseconds kDiscoveryQuiet{150};
#endif

/// argparse's `positive_float` values; the default --spin-time.
constexpr double kDefaultSpinTime = 0.5;
double spin_time_from(const std::string & text);

}  // namespace ros2cli

#endif  // ROS2_COMPAT__TOOLS__SESSION_HPP_
