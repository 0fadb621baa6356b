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

#ifndef DIAGNOSTIC_MSGS__MSG__KEY_VALUE_HPP_
#define DIAGNOSTIC_MSGS__MSG__KEY_VALUE_HPP_

#include <memory>
#include <string>

namespace diagnostic_msgs
{
namespace msg
{

/// One key and its value.
template <class ContainerAllocator>
struct KeyValue_
{
  using Type = KeyValue_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    key;
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    value;

  bool operator==(const KeyValue_ & other) const
  {
    return key == other.key && value == other.value;
  }
  bool operator!=(const KeyValue_ & other) const { return !(*this == other); }
};

using KeyValue = KeyValue_<std::allocator<void>>;

}  // namespace msg
}  // namespace diagnostic_msgs

#endif  // DIAGNOSTIC_MSGS__MSG__KEY_VALUE_HPP_
