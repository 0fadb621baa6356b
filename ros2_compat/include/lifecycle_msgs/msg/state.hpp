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

#ifndef LIFECYCLE_MSGS__MSG__STATE_HPP_
#define LIFECYCLE_MSGS__MSG__STATE_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lifecycle_msgs
{
namespace msg
{

/// A lifecycle state: its id and label.
template <class ContainerAllocator>
struct State_
{
  using Type = State_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  uint8_t id{0};
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    label;

  static constexpr uint8_t PRIMARY_STATE_UNKNOWN = 0u;
  static constexpr uint8_t PRIMARY_STATE_UNCONFIGURED = 1u;
  static constexpr uint8_t PRIMARY_STATE_INACTIVE = 2u;
  static constexpr uint8_t PRIMARY_STATE_ACTIVE = 3u;
  static constexpr uint8_t PRIMARY_STATE_FINALIZED = 4u;
  static constexpr uint8_t TRANSITION_STATE_CONFIGURING = 10u;
  static constexpr uint8_t TRANSITION_STATE_CLEANINGUP = 11u;
  static constexpr uint8_t TRANSITION_STATE_SHUTTINGDOWN = 12u;
  static constexpr uint8_t TRANSITION_STATE_ACTIVATING = 13u;
  static constexpr uint8_t TRANSITION_STATE_DEACTIVATING = 14u;
  static constexpr uint8_t TRANSITION_STATE_ERRORPROCESSING = 15u;

  bool operator==(const State_ & other) const { return id == other.id && label == other.label; }
  bool operator!=(const State_ & other) const { return !(*this == other); }
};

using State = State_<std::allocator<void>>;

}  // namespace msg
}  // namespace lifecycle_msgs

#endif  // LIFECYCLE_MSGS__MSG__STATE_HPP_
