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

#ifndef LIFECYCLE_MSGS__SRV__CHANGE_STATE_HPP_
#define LIFECYCLE_MSGS__SRV__CHANGE_STATE_HPP_

#include <cstdint>
#include <memory>
#include <vector>

#include "lifecycle_msgs/msg/transition.hpp"

namespace lifecycle_msgs
{
namespace srv
{

template <class ContainerAllocator>
struct ChangeState_Request_
{
  using Type = ChangeState_Request_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  lifecycle_msgs::msg::Transition_<ContainerAllocator> transition;

  bool operator==(const ChangeState_Request_ & other) const
  {
    return transition == other.transition;
  }
  bool operator!=(const ChangeState_Request_ & other) const { return !(*this == other); }
};

using ChangeState_Request = ChangeState_Request_<std::allocator<void>>;

template <class ContainerAllocator>
struct ChangeState_Response_
{
  using Type = ChangeState_Response_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  bool success{false};

  bool operator==(const ChangeState_Response_ & other) const { return success == other.success; }
  bool operator!=(const ChangeState_Response_ & other) const { return !(*this == other); }
};

using ChangeState_Response = ChangeState_Response_<std::allocator<void>>;

struct ChangeState
{
  using Request = lifecycle_msgs::srv::ChangeState_Request;
  using Response = lifecycle_msgs::srv::ChangeState_Response;
};

}  // namespace srv
}  // namespace lifecycle_msgs

#endif  // LIFECYCLE_MSGS__SRV__CHANGE_STATE_HPP_
