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

#ifndef RCL_INTERFACES__MSG__PARAMETER_HPP_
#define RCL_INTERFACES__MSG__PARAMETER_HPP_

#include <memory>
#include <string>

#include "rcl_interfaces/msg/parameter_value.hpp"

namespace rcl_interfaces
{
namespace msg
{

struct Parameter
{
  using SharedPtr = std::shared_ptr<Parameter>;
  using ConstSharedPtr = std::shared_ptr<const Parameter>;

  std::string name;
  ParameterValue value;

  bool operator==(const Parameter & other) const
  {
    return name == other.name && value == other.value;
  }
  bool operator!=(const Parameter & other) const { return !(*this == other); }
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__PARAMETER_HPP_
