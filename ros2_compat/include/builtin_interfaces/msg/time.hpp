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

#ifndef BUILTIN_INTERFACES__MSG__TIME_HPP_
#define BUILTIN_INTERFACES__MSG__TIME_HPP_

#include <cstdint>
#include <memory>

namespace builtin_interfaces
{
namespace msg
{

/// A time point: seconds and nanoseconds.
template <class ContainerAllocator>
struct Time_
{
  using Type = Time_<ContainerAllocator>;
  using SharedPtr = std::shared_ptr<Type>;
  using ConstSharedPtr = std::shared_ptr<const Type>;
  using UniquePtr = std::unique_ptr<Type>;
  using WeakPtr = std::weak_ptr<Type>;

  int32_t sec{0};
  uint32_t nanosec{0};

  bool operator==(const Time_ & other) const
  {
    return sec == other.sec && nanosec == other.nanosec;
  }
  bool operator!=(const Time_ & other) const { return !(*this == other); }
};

using Time = Time_<std::allocator<void>>;

}  // namespace msg
}  // namespace builtin_interfaces

#endif  // BUILTIN_INTERFACES__MSG__TIME_HPP_
