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

#ifndef RCL_INTERFACES__MSG__PARAMETER_DESCRIPTOR_HPP_
#define RCL_INTERFACES__MSG__PARAMETER_DESCRIPTOR_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rcl_interfaces/msg/floating_point_range.hpp"
#include "rcl_interfaces/msg/integer_range.hpp"

namespace rcl_interfaces
{
namespace msg
{

struct ParameterDescriptor
{
  using SharedPtr = std::shared_ptr<ParameterDescriptor>;
  using ConstSharedPtr = std::shared_ptr<const ParameterDescriptor>;

  std::string name;
  uint8_t type = 0;
  std::string description;
  std::string additional_constraints;
  bool read_only = false;
  bool dynamic_typing = false;
  // At most one element each, as in the message definition.
  std::vector<FloatingPointRange> floating_point_range;
  std::vector<IntegerRange> integer_range;

  bool operator==(const ParameterDescriptor & other) const
  {
    return name == other.name && type == other.type && description == other.description &&
           additional_constraints == other.additional_constraints && read_only == other.read_only &&
           dynamic_typing == other.dynamic_typing &&
           floating_point_range == other.floating_point_range &&
           integer_range == other.integer_range;
  }
  bool operator!=(const ParameterDescriptor & other) const { return !(*this == other); }
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__PARAMETER_DESCRIPTOR_HPP_
