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

#ifndef DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_ARRAY_HPP_
#define DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_ARRAY_HPP_

#include <memory>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_status.hpp"
#include "std_msgs/msg/header.hpp"

namespace diagnostic_msgs
{
namespace msg
{

/// The statuses of several components, stamped.
template <class ContainerAllocator>
struct DiagnosticArray_
{
  using Type = DiagnosticArray_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  std_msgs::msg::Header_<ContainerAllocator> header;
  std::vector<
    diagnostic_msgs::msg::DiagnosticStatus_<ContainerAllocator>,
    typename std::allocator_traits<ContainerAllocator>::template rebind_alloc<
      diagnostic_msgs::msg::DiagnosticStatus_<ContainerAllocator>>>
    status;

  bool operator==(const DiagnosticArray_ & other) const
  {
    return header == other.header && status == other.status;
  }
  bool operator!=(const DiagnosticArray_ & other) const { return !(*this == other); }
};

using DiagnosticArray = DiagnosticArray_<std::allocator<void>>;

}  // namespace msg
}  // namespace diagnostic_msgs

#endif  // DIAGNOSTIC_MSGS__MSG__DIAGNOSTIC_ARRAY_HPP_
