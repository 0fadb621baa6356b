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
#ifndef RCLCPP__NODE_INTERFACES__NODE_BASE_INTERFACE_HPP_
#define RCLCPP__NODE_INTERFACES__NODE_BASE_INTERFACE_HPP_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/context.hpp"
#include "rclcpp/detail/arguments.hpp"
#include "rclcpp/detail/names.hpp"

namespace rclcpp
{
namespace node_interfaces
{

/// Name, context and callback groups of one node; what an executor is handed.
class NodeBaseInterface
{
public:
  using SharedPtr = std::shared_ptr<NodeBaseInterface>;
  using WeakPtr = std::weak_ptr<NodeBaseInterface>;

  /// local_arguments: the node's own ROS arguments, whose remap rules come before the context's
  /// (those only with use_global_arguments).
  NodeBaseInterface(
    const std::string & node_name, const std::string & node_namespace,
    rclcpp::Context::SharedPtr context, const detail::Arguments & local_arguments = {},
    bool use_global_arguments = true);
  virtual ~NodeBaseInterface();

  NodeBaseInterface(const NodeBaseInterface &) = delete;
  NodeBaseInterface & operator=(const NodeBaseInterface &) = delete;

  const char * get_name() const;
  const char * get_namespace() const;
  const char * get_fully_qualified_name() const;
  rclcpp::Context::SharedPtr get_context();

  rclcpp::CallbackGroup::SharedPtr create_callback_group(
    rclcpp::CallbackGroupType group_type, bool automatically_add_to_executor_with_node = true);
  rclcpp::CallbackGroup::SharedPtr get_default_callback_group();
  bool callback_group_in_node(rclcpp::CallbackGroup::SharedPtr group);
  /// Calls func for every live callback group of this node.
  void for_each_callback_group(const std::function<void(rclcpp::CallbackGroup::SharedPtr)> & func);

  std::atomic_bool & get_associated_with_executor_atomic();

  /// Expand and remap a topic or service name as rcl does; throws rclcpp::exceptions::RCLError
  /// ("failed to resolve name: ...") for a name rcl refuses.
  std::string resolve_topic_or_service_name(
    const std::string & name, bool is_service, bool only_expand = false) const;

  /// The name a new publisher, subscription, service or client (entity) of this node gets;
  /// throws what rclcpp throws for a bad one (InvalidTopicNameError, InvalidServiceNameError).
  std::string resolve_entity_name(
    const std::string & name, bool is_service, const char * entity) const;

  /// Handle of this node in the context's discovery bookkeeping (see detail::DdsContext).
  int64_t get_discovery_handle() const;

  /// Wakes every executor this node is added to, so it sees new entities or timer changes.
  void notify_executors();
  /// Executors register a wake-up function here; the returned id removes it.
  uint64_t add_notify_callback(std::function<void()> callback);
  void remove_notify_callback(uint64_t id);

private:
  detail::RemapSources remap_sources() const;

  std::string name_;
  std::string namespace_;
  std::string fqn_;
  rclcpp::Context::SharedPtr context_;
  detail::Arguments local_arguments_;
  bool use_global_arguments_;
  int64_t discovery_handle_;
  mutable std::mutex mutex_;
  rclcpp::CallbackGroup::SharedPtr default_group_;
  std::vector<rclcpp::CallbackGroup::WeakPtr> groups_;
  std::atomic_bool associated_with_executor_{false};
  std::vector<std::pair<uint64_t, std::function<void()>>> notify_callbacks_;
  uint64_t next_notify_id_ = 1;
};

}  // namespace node_interfaces
}  // namespace rclcpp

#endif  // RCLCPP__NODE_INTERFACES__NODE_BASE_INTERFACE_HPP_
