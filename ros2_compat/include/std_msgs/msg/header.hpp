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

#ifndef STD_MSGS__MSG__HEADER_HPP_
#define STD_MSGS__MSG__HEADER_HPP_

#include <memory>
#include <string>

#include "builtin_interfaces/msg/time.hpp"

namespace std_msgs
{
namespace msg
{

/// A stamp and a frame id.
template <class ContainerAllocator>
struct Header_
{
  using Type = Header_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  builtin_interfaces::msg::Time_<ContainerAllocator> stamp;
  std::basic_string<
    char, std::char_traits<char>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<char>>
    frame_id;

  bool operator==(const Header_ & other) const
  {
    return stamp == other.stamp && frame_id == other.frame_id;
  }
  bool operator!=(const Header_ & other) const { return !(*this == other); }
};

using Header = Header_<std::allocator<void>>;

}  // namespace msg
}  // namespace std_msgs

#endif  // STD_MSGS__MSG__HEADER_HPP_
