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

#ifndef RCLCPP_LIFECYCLE__NODE_INTERFACES__LIFECYCLE_NODE_INTERFACE_HPP_
#define RCLCPP_LIFECYCLE__NODE_INTERFACES__LIFECYCLE_NODE_INTERFACE_HPP_

#include <cstdint>

#include "lifecycle_msgs/msg/transition.hpp"
#include "rclcpp_lifecycle/state.hpp"

namespace rclcpp_lifecycle
{
namespace node_interfaces
{

/// The transition callbacks of a managed node; each default returns SUCCESS.
class LifecycleNodeInterface
{
protected:
  LifecycleNodeInterface() {}

public:
  enum class CallbackReturn : uint8_t
  {
    SUCCESS = lifecycle_msgs::msg::Transition::TRANSITION_CALLBACK_SUCCESS,
    FAILURE = lifecycle_msgs::msg::Transition::TRANSITION_CALLBACK_FAILURE,
    ERROR = lifecycle_msgs::msg::Transition::TRANSITION_CALLBACK_ERROR,
  };

  /// @brief Runs while configuring; previous_state is the state it started from.
  virtual CallbackReturn on_configure(const State & previous_state);
  /// @brief Runs while cleaning up.
  virtual CallbackReturn on_cleanup(const State & previous_state);
  /// @brief Runs while shutting down, from unconfigured, inactive or active.
  virtual CallbackReturn on_shutdown(const State & previous_state);
  /// @brief Runs while activating.
  virtual CallbackReturn on_activate(const State & previous_state);
  /// @brief Runs while deactivating.
  virtual CallbackReturn on_deactivate(const State & previous_state);
  /// @brief Runs after a callback returned ERROR; SUCCESS leads to unconfigured, else finalized.
  virtual CallbackReturn on_error(const State & previous_state);

  virtual ~LifecycleNodeInterface() {}
};

}  // namespace node_interfaces
}  // namespace rclcpp_lifecycle

#endif  // RCLCPP_LIFECYCLE__NODE_INTERFACES__LIFECYCLE_NODE_INTERFACE_HPP_
