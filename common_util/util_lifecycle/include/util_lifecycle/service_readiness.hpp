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
/// twice per client. A service found stays found until discovery reports a change.
class ServiceReadiness
{
public:
  explicit ServiceReadiness(std::shared_ptr<GraphGeneration> graph) : graph_(std::move(graph)) {}

  /// As `client.wait_for_service(timeout)`, without asking again while nothing changed.
  bool WaitForService(rclcpp::ClientBase & client, std::chrono::nanoseconds timeout)
  {
    // Taken before the question: a change while it is answered makes the answer stale.
    const uint64_t generation = graph_->Current();
    if (found_in_.load() == generation) {
      return true;
    }
    if (!client.wait_for_service(timeout)) {
      return false;
    }
    found_in_.store(generation);
    return true;
  }

private:
  std::shared_ptr<GraphGeneration> graph_;
  std::atomic<uint64_t> found_in_{0};
};

}  // namespace sleep_manage

#endif  // UTIL_LIFECYCLE__SERVICE_READINESS_HPP_
