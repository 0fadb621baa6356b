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
#ifndef RCLCPP__NODE_HPP_
#define RCLCPP__NODE_HPP_

#include <memory>
#include <string>
#include <utility>

#include "rclcpp/detail/node_core.hpp"
#include "rclcpp/node_options.hpp"

namespace rclcpp
{

class Node : public detail::NodeCore, public std::enable_shared_from_this<Node>
{
public:
  using SharedPtr = std::shared_ptr<Node>;
  using ConstSharedPtr = std::shared_ptr<const Node>;
  using WeakPtr = std::weak_ptr<Node>;
  using UniquePtr = std::unique_ptr<Node>;

  explicit Node(const std::string & node_name, const NodeOptions & options = NodeOptions())
  : NodeCore(node_name, "", options)
  {
  }
  Node(
    const std::string & node_name, const std::string & namespace_,
    const NodeOptions & options = NodeOptions())
  : NodeCore(node_name, namespace_, options)
  {
  }

  // Only rclcpp::Node has it; rclcpp_lifecycle::LifecycleNode does not.
  const char * get_fully_qualified_name() const { return node_base_->get_fully_qualified_name(); }

  template <typename... Args>
  static SharedPtr make_shared(Args &&... args)
  {
    return std::make_shared<Node>(std::forward<Args>(args)...);
  }
};

}  // namespace rclcpp

#endif  // RCLCPP__NODE_HPP_
