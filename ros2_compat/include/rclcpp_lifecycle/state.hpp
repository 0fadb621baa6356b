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

#ifndef RCLCPP_LIFECYCLE__STATE_HPP_
#define RCLCPP_LIFECYCLE__STATE_HPP_

#include <rcutils/allocator.h>

#include <cstdint>
#include <string>

#include "rcl_lifecycle/data_types.h"

namespace rclcpp_lifecycle
{

/// A state of the managed-node state machine: an id and a label.
class State
{
public:
  /// @brief The unknown state (id 0, label "unknown").
  explicit State(rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief Throws std::runtime_error if `label` is empty.
  State(
    uint8_t id, const std::string & label,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief A copy of an rcl state record; throws std::runtime_error on a null handle.
  explicit State(
    const rcl_lifecycle_state_t * rcl_lifecycle_state_handle,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  State(const State & rhs) = default;
  State & operator=(const State & rhs) = default;
  virtual ~State() = default;

  /// @brief The state id, a lifecycle_msgs::msg::State constant.
  uint8_t id() const;

  /// @brief The state label, e.g. "inactive".
  std::string label() const;

protected:
  uint8_t id_;
  std::string label_;
};

}  // namespace rclcpp_lifecycle

#endif  // RCLCPP_LIFECYCLE__STATE_HPP_
