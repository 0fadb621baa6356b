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

#ifndef RCLCPP__NODE_INTERFACES__NODE_GRAPH_INTERFACE_HPP_
#define RCLCPP__NODE_INTERFACES__NODE_GRAPH_INTERFACE_HPP_

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rclcpp/context.hpp"
#include "rclcpp/event.hpp"

namespace rclcpp
{
namespace detail
{
class DdsContext;
class GraphCache;
}  // namespace detail

namespace node_interfaces
{

/// What a node knows of the ROS graph, from the discovery data its context keeps.
class NodeGraphInterface
{
public:
  using SharedPtr = std::shared_ptr<NodeGraphInterface>;

  explicit NodeGraphInterface(rclcpp::Context::SharedPtr context);
  virtual ~NodeGraphInterface();

  /// Fully qualified names of every node in the graph, this process's own included.
  std::vector<std::string> get_node_names() const;

  /// Services `node_name` in `namespace_` serves, with their types; throws when the node is not
  /// in the graph.
  std::map<std::string, std::vector<std::string>> get_service_names_and_types_by_node(
    const std::string & node_name, const std::string & namespace_) const;

  /// Topics the node writes, with their types; `no_demangle` gives the DDS names ("rr/..." for
  /// the replies of its services). Throws when the node is not in the graph.
  std::map<std::string, std::vector<std::string>> get_publisher_names_and_types_by_node(
    const std::string & node_name, const std::string & namespace_, bool no_demangle = false) const;

  /// An event set on every change discovery brings, from this call on.
  rclcpp::Event::SharedPtr get_graph_event();

private:
  std::weak_ptr<detail::DdsContext> dds_;
  // Made on the first question: a process that never asks pays no discovery thread for it.
  mutable std::mutex mutex_;
  mutable std::shared_ptr<detail::GraphCache> cache_;

  std::shared_ptr<detail::GraphCache> cache() const;
};

}  // namespace node_interfaces
}  // namespace rclcpp

#endif  // RCLCPP__NODE_INTERFACES__NODE_GRAPH_INTERFACE_HPP_
