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

#ifndef RCLCPP__CREATE_PUBLISHER_HPP_
#define RCLCPP__CREATE_PUBLISHER_HPP_

#include <memory>
#include <string>

#include "rclcpp/publisher.hpp"
#include "rclcpp/qos.hpp"

namespace rclcpp
{

/// A plain publisher for any node (a LifecycleNode too: no LifecyclePublisher).
template <typename MessageT, typename NodeT>
std::shared_ptr<rclcpp::Publisher<MessageT>> create_publisher(
  NodeT && node, const std::string & topic_name, const rclcpp::QoS & qos)
{
  return std::make_shared<rclcpp::Publisher<MessageT>>(
    node.get_node_base_interface(), topic_name, qos);
}

}  // namespace rclcpp

#endif  // RCLCPP__CREATE_PUBLISHER_HPP_
