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

#ifndef LIFECYCLE_MSGS__MSG__TRANSITION_EVENT_HPP_
#define LIFECYCLE_MSGS__MSG__TRANSITION_EVENT_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"

namespace lifecycle_msgs
{
namespace msg
{

/// What the transition_event topic carries.
template <class ContainerAllocator>
struct TransitionEvent_
{
  using Type = TransitionEvent_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  uint64_t timestamp{0};
  lifecycle_msgs::msg::Transition_<ContainerAllocator> transition;
  lifecycle_msgs::msg::State_<ContainerAllocator> start_state;
  lifecycle_msgs::msg::State_<ContainerAllocator> goal_state;

  bool operator==(const TransitionEvent_ & other) const
  {
    return timestamp == other.timestamp && transition == other.transition &&
           start_state == other.start_state && goal_state == other.goal_state;
  }
  bool operator!=(const TransitionEvent_ & other) const { return !(*this == other); }
};

using TransitionEvent = TransitionEvent_<std::allocator<void>>;

}  // namespace msg
}  // namespace lifecycle_msgs

#endif  // LIFECYCLE_MSGS__MSG__TRANSITION_EVENT_HPP_
