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

#ifndef RCL_INTERFACES__SRV__GET_PARAMETERS_HPP_
#define RCL_INTERFACES__SRV__GET_PARAMETERS_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rcl_interfaces/msg/parameter_value.hpp"

namespace rcl_interfaces
{
namespace srv
{

struct GetParameters_Request
{
  using SharedPtr = std::shared_ptr<GetParameters_Request>;
  using ConstSharedPtr = std::shared_ptr<const GetParameters_Request>;

  std::vector<std::string> names;

  bool operator==(const GetParameters_Request & other) const { return names == other.names; }
  bool operator!=(const GetParameters_Request & other) const { return !(*this == other); }
};

struct GetParameters_Response
{
  using SharedPtr = std::shared_ptr<GetParameters_Response>;
  using ConstSharedPtr = std::shared_ptr<const GetParameters_Response>;

  std::vector<rcl_interfaces::msg::ParameterValue> values;

  bool operator==(const GetParameters_Response & other) const { return values == other.values; }
  bool operator!=(const GetParameters_Response & other) const { return !(*this == other); }
};

struct GetParameters
{
  using Request = GetParameters_Request;
  using Response = GetParameters_Response;
};

}  // namespace srv
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__SRV__GET_PARAMETERS_HPP_
