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

#ifndef RCL_INTERFACES__MSG__INTEGER_RANGE_HPP_
#define RCL_INTERFACES__MSG__INTEGER_RANGE_HPP_

#include <cstdint>
#include <memory>

namespace rcl_interfaces
{
namespace msg
{

struct IntegerRange
{
  using SharedPtr = std::shared_ptr<IntegerRange>;
  using ConstSharedPtr = std::shared_ptr<const IntegerRange>;

  int64_t from_value = 0;
  int64_t to_value = 0;
  uint64_t step = 0;

  bool operator==(const IntegerRange & other) const
  {
    return from_value == other.from_value && to_value == other.to_value && step == other.step;
  }
  bool operator!=(const IntegerRange & other) const { return !(*this == other); }
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__INTEGER_RANGE_HPP_
