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

#ifndef LIFECYCLE_MSGS__SRV__GET_AVAILABLE_STATES_HPP_
#define LIFECYCLE_MSGS__SRV__GET_AVAILABLE_STATES_HPP_

#include <cstdint>
#include <memory>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"

namespace lifecycle_msgs
{
namespace srv
{

template <class ContainerAllocator>
struct GetAvailableStates_Request_
{
  using Type = GetAvailableStates_Request_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  uint8_t structure_needs_at_least_one_member{0};

  bool operator==(const GetAvailableStates_Request_ & other) const
  {
    return structure_needs_at_least_one_member == other.structure_needs_at_least_one_member;
  }
  bool operator!=(const GetAvailableStates_Request_ & other) const { return !(*this == other); }
};

using GetAvailableStates_Request = GetAvailableStates_Request_<std::allocator<void>>;

template <class ContainerAllocator>
struct GetAvailableStates_Response_
{
  using Type = GetAvailableStates_Response_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  std::vector<
    lifecycle_msgs::msg::State_<ContainerAllocator>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<
      lifecycle_msgs::msg::State_<ContainerAllocator>>>
    available_states;

  bool operator==(const GetAvailableStates_Response_ & other) const
  {
    return available_states == other.available_states;
  }
  bool operator!=(const GetAvailableStates_Response_ & other) const { return !(*this == other); }
};

using GetAvailableStates_Response = GetAvailableStates_Response_<std::allocator<void>>;

struct GetAvailableStates
{
  using Request = lifecycle_msgs::srv::GetAvailableStates_Request;
  using Response = lifecycle_msgs::srv::GetAvailableStates_Response;
};

}  // namespace srv
}  // namespace lifecycle_msgs

#endif  // LIFECYCLE_MSGS__SRV__GET_AVAILABLE_STATES_HPP_
