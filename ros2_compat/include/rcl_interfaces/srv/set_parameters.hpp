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

#ifndef RCL_INTERFACES__SRV__SET_PARAMETERS_HPP_
#define RCL_INTERFACES__SRV__SET_PARAMETERS_HPP_

#include <cstdint>
#include <memory>
#include <vector>

#include "rcl_interfaces/msg/parameter.hpp"
#include "rcl_interfaces/msg/set_parameters_result.hpp"

namespace rcl_interfaces
{
namespace srv
{

struct SetParameters_Request
{
  using SharedPtr = std::shared_ptr<SetParameters_Request>;
  using ConstSharedPtr = std::shared_ptr<const SetParameters_Request>;

  std::vector<rcl_interfaces::msg::Parameter> parameters;

  bool operator==(const SetParameters_Request & other) const
  {
    return parameters == other.parameters;
  }
  bool operator!=(const SetParameters_Request & other) const { return !(*this == other); }
};

struct SetParameters_Response
{
  using SharedPtr = std::shared_ptr<SetParameters_Response>;
  using ConstSharedPtr = std::shared_ptr<const SetParameters_Response>;

  std::vector<rcl_interfaces::msg::SetParametersResult> results;

  bool operator==(const SetParameters_Response & other) const { return results == other.results; }
  bool operator!=(const SetParameters_Response & other) const { return !(*this == other); }
};

struct SetParameters
{
  using Request = SetParameters_Request;
  using Response = SetParameters_Response;
};

}  // namespace srv
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__SRV__SET_PARAMETERS_HPP_
