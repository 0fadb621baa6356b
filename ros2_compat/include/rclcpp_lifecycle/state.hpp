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
#include <mutex>
#include <string>

#include "rcl_lifecycle/data_types.h"

namespace rclcpp_lifecycle
{

/// A state of the managed-node state machine: an id and a label. Made from an rcl record it
/// refers to that record (as the real class does); otherwise it owns a copy.
class State
{
public:
  /// @brief The unknown state (id 0, label "unknown").
  explicit State(rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief Throws std::runtime_error if `label` is empty.
  State(
    uint8_t id, const std::string & label,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief Refers to an rcl state record; throws std::runtime_error on a null handle.
  explicit State(
    const rcl_lifecycle_state_t * rcl_lifecycle_state_handle,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  State(const State & rhs);

  virtual ~State();

  State & operator=(const State & rhs);

  /// @brief The state id, a lifecycle_msgs::msg::State constant.
  uint8_t id() const;

  /// @brief The state label, e.g. "inactive".
  std::string label() const;

protected:
  void reset() noexcept;

  rcutils_allocator_t allocator_;

  bool owns_rcl_state_handle_;

  rcl_lifecycle_state_t * state_handle_;

private:
  void release_handle() noexcept;

  // Guards state_handle_: a node re-points the State it hands out while others read it.
  mutable std::mutex mutex_;
};

}  // namespace rclcpp_lifecycle

#endif  // RCLCPP_LIFECYCLE__STATE_HPP_
