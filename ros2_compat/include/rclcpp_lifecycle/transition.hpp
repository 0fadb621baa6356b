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

#ifndef RCLCPP_LIFECYCLE__TRANSITION_HPP_
#define RCLCPP_LIFECYCLE__TRANSITION_HPP_

#include <rcutils/allocator.h>

#include <cstdint>
#include <string>

#include "rcl_lifecycle/data_types.h"
#include "rclcpp_lifecycle/state.hpp"

namespace rclcpp_lifecycle
{

/// A transition of the managed-node state machine: id, label, start and goal state. Made from
/// an rcl record it refers to that record; otherwise it owns a copy.
class Transition
{
public:
  Transition() = delete;

  /// @brief A transition known by id (and optionally label); it has no start or goal state.
  explicit Transition(
    uint8_t id, const std::string & label = "",
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief A transition with its start and goal state.
  Transition(
    uint8_t id, const std::string & label, State && start, State && goal,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  /// @brief Refers to an rcl transition record; throws std::runtime_error on a null handle.
  explicit Transition(
    const rcl_lifecycle_transition_t * rcl_lifecycle_transition_handle,
    rcutils_allocator_t allocator = rcutils_get_default_allocator());

  Transition(const Transition & rhs);

  virtual ~Transition();

  Transition & operator=(const Transition & rhs);

  /// @brief The transition id, a lifecycle_msgs::msg::Transition constant.
  uint8_t id() const;

  /// @brief The transition label, e.g. "activate"; may be empty.
  std::string label() const;

  /// @brief The state the transition starts from; throws std::runtime_error if it has none.
  State start_state() const;

  /// @brief The state it leads to (a transition state for the user transitions); throws
  /// std::runtime_error if it has none.
  State goal_state() const;

protected:
  void reset() noexcept;

  rcutils_allocator_t allocator_;

  bool owns_rcl_transition_handle_;

  rcl_lifecycle_transition_t * transition_handle_;
};

}  // namespace rclcpp_lifecycle

#endif  // RCLCPP_LIFECYCLE__TRANSITION_HPP_
