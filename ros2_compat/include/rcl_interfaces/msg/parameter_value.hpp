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

#ifndef RCL_INTERFACES__MSG__PARAMETER_VALUE_HPP_
#define RCL_INTERFACES__MSG__PARAMETER_VALUE_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rcl_interfaces
{
namespace msg
{

/// A parameter value as it travels: `type` (a ParameterType) says which field holds it.
struct ParameterValue
{
  using SharedPtr = std::shared_ptr<ParameterValue>;
  using ConstSharedPtr = std::shared_ptr<const ParameterValue>;

  uint8_t type = 0;
  bool bool_value = false;
  int64_t integer_value = 0;
  double double_value = 0.0;
  std::string string_value;
  std::vector<uint8_t> byte_array_value;
  std::vector<bool> bool_array_value;
  std::vector<int64_t> integer_array_value;
  std::vector<double> double_array_value;
  std::vector<std::string> string_array_value;

  bool operator==(const ParameterValue & other) const
  {
    return type == other.type && bool_value == other.bool_value &&
           integer_value == other.integer_value && double_value == other.double_value &&
           string_value == other.string_value && byte_array_value == other.byte_array_value &&
           bool_array_value == other.bool_array_value &&
           integer_array_value == other.integer_array_value &&
           double_array_value == other.double_array_value &&
           string_array_value == other.string_array_value;
  }
  bool operator!=(const ParameterValue & other) const { return !(*this == other); }
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__PARAMETER_VALUE_HPP_
