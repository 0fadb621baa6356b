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

#ifndef UTIL_LIFECYCLE__SERVICE_READINESS_HPP_
#define UTIL_LIFECYCLE__SERVICE_READINESS_HPP_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "rclcpp/rclcpp.hpp"

namespace sleep_manage
{

/// Counts the changes of a node's view of the graph, from the node's graph event.
class GraphGeneration
{
public:
  explicit GraphGeneration(const rclcpp::node_interfaces::NodeGraphInterface::SharedPtr & graph)
  : event_(graph->get_graph_event())
  {
  }

  /// The current generation; a change seen since the last call starts a new one.
  uint64_t Current()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event_->check_and_clear()) {
      ++generation_;
    }
    return generation_;
  }

private:
  rclcpp::Event::SharedPtr event_;
  std::mutex mutex_;
  uint64_t generation_ = 1;
};

/// Remembers that a client's service was found, until the graph changes.
///
/// Whether a service is there is asked of the middleware, which on rmw_cyclonedds walks every
/// endpoint of the graph under one lock: a sequence over hundreds of clients would queue on it
/// twice per client. A service found stays found until discovery reports a change. After a
/// change, one found before is checked on its own node only (its request reader and reply
/// writer, as the graph lists them); any doubt, or a node seen without them, means the full
/// look again.
class ServiceReadiness
{
public:
  explicit ServiceReadiness(std::shared_ptr<GraphGeneration> graph) : graph_(std::move(graph)) {}

  ServiceReadiness(
    std::shared_ptr<GraphGeneration> graph,
    rclcpp::node_interfaces::NodeGraphInterface::SharedPtr node_graph)
  : graph_(std::move(graph)), node_graph_(std::move(node_graph))
  {
  }

  /// As `client.wait_for_service(timeout)`, without asking again while nothing changed.
  bool WaitForService(rclcpp::ClientBase & client, std::chrono::nanoseconds timeout)
  {
    // Taken before the question: a change while it is answered makes the answer stale.
    const uint64_t generation = graph_->Current();
    const uint64_t found_in = found_in_.load();
    if (found_in == generation) {
      return true;
    }
    if (found_in != 0 && StillOnItsNode(client.get_service_name())) {
      found_in_.store(generation);
      return true;
    }
    found_in_.store(0);
    full_looks_.fetch_add(1);
    if (!client.wait_for_service(timeout)) {
      return false;
    }
    found_in_.store(generation);
    return true;
  }

  /// How often the service was looked for in full (`wait_for_service`).
  uint64_t FullLooks() const { return full_looks_.load(); }

  /// "/ns/node/get_state" -> {"/ns", "node"}; false for a name without a node part.
  static bool NodeOfService(
    const std::string & service, std::string & node_namespace, std::string & node_name)
  {
    const size_t last = service.rfind('/');
    if (last == std::string::npos || last == 0) {
      return false;
    }
    const std::string node = service.substr(0, last);
    const size_t slash = node.rfind('/');
    if (slash == std::string::npos || slash + 1 == node.size()) {
      return false;
    }
    node_namespace = slash == 0 ? "/" : node.substr(0, slash);
    node_name = node.substr(slash + 1);
    return true;
  }

private:
  // Lifecycle services are the node's own (~/get_state); a remapped one is not found here and
  // so is looked for in full.
  bool StillOnItsNode(const std::string & service) const
  {
    std::string node_namespace;
    std::string node_name;
    if (!node_graph_ || !NodeOfService(service, node_namespace, node_name)) {
      return false;
    }
    try {
      const auto served =
        node_graph_->get_service_names_and_types_by_node(node_name, node_namespace);
      if (served.find(service) == served.end()) {
        return false;
      }
      const auto written =
        node_graph_->get_publisher_names_and_types_by_node(node_name, node_namespace, true);
      return written.find("rr" + service + "Reply") != written.end();
    } catch (const std::exception &) {
      // The node is not in the graph (or the question failed): look in full.
      return false;
    }
  }

  std::shared_ptr<GraphGeneration> graph_;
  rclcpp::node_interfaces::NodeGraphInterface::SharedPtr node_graph_;
  std::atomic<uint64_t> found_in_{0};
  std::atomic<uint64_t> full_looks_{0};
};

}  // namespace sleep_manage

#endif  // UTIL_LIFECYCLE__SERVICE_READINESS_HPP_
