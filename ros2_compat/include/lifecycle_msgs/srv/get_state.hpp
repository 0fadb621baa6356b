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

#ifndef LIFECYCLE_MSGS__SRV__GET_STATE_HPP_
#define LIFECYCLE_MSGS__SRV__GET_STATE_HPP_

#include <cstdint>
#include <memory>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"

namespace lifecycle_msgs
{
namespace srv
{

template <class ContainerAllocator>
struct GetState_Request_
{
  using Type = GetState_Request_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  uint8_t structure_needs_at_least_one_member{0};

  bool operator==(const GetState_Request_ & other) const
  {
    return structure_needs_at_least_one_member == other.structure_needs_at_least_one_member;
  }
  bool operator!=(const GetState_Request_ & other) const { return !(*this == other); }
};

using GetState_Request = GetState_Request_<std::allocator<void>>;

template <class ContainerAllocator>
struct GetState_Response_
{
  using Type = GetState_Response_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  lifecycle_msgs::msg::State_<ContainerAllocator> current_state;

  bool operator==(const GetState_Response_ & other) const
  {
    return current_state == other.current_state;
  }
  bool operator!=(const GetState_Response_ & other) const { return !(*this == other); }
};

using GetState_Response = GetState_Response_<std::allocator<void>>;

struct GetState
{
  using Request = lifecycle_msgs::srv::GetState_Request;
  using Response = lifecycle_msgs::srv::GetState_Response;
};

}  // namespace srv
}  // namespace lifecycle_msgs

#endif  // LIFECYCLE_MSGS__SRV__GET_STATE_HPP_
