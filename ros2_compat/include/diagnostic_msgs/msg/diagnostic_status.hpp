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

#ifndef DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_STATUS_HPP_
#define DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_STATUS_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnostic_msgs/msg/key_value.hpp"

namespace diagnostic_msgs
{
namespace msg
{

/// The state of one component: a level, what it is, what it says, and values.
template <class ContainerAllocator>
struct DiagnosticStatus_
{
  using Type = DiagnosticStatus_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  uint8_t level{0};
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    name;
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    message;
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    hardware_id;
  std::vector<
    diagnostic_msgs::msg::KeyValue_<ContainerAllocator>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<
      diagnostic_msgs::msg::KeyValue_<ContainerAllocator>>>
    values;

  // The type of the "byte" constants, as rosidl generates them.
  static constexpr unsigned char OK = 0u;
  static constexpr unsigned char WARN = 1u;
  static constexpr unsigned char ERROR = 2u;
  static constexpr unsigned char STALE = 3u;

  bool operator==(const DiagnosticStatus_ & other) const
  {
    return level == other.level && name == other.name && message == other.message &&
           hardware_id == other.hardware_id && values == other.values;
  }
  bool operator!=(const DiagnosticStatus_ & other) const { return !(*this == other); }
};

using DiagnosticStatus = DiagnosticStatus_<std::allocator<void>>;

}  // namespace msg
}  // namespace diagnostic_msgs

#endif  // DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_STATUS_HPP_
