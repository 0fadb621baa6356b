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

#ifndef RCL_INTERFACES__MSG__PARAMETER_EVENT_HPP_
#define RCL_INTERFACES__MSG__PARAMETER_EVENT_HPP_

#include <memory>
#include <string>
#include <vector>

#include "builtin_interfaces/msg/time.hpp"
#include "rcl_interfaces/msg/parameter.hpp"

namespace rcl_interfaces
{
namespace msg
{

/// What changed in one node's parameters, as published on /parameter_events.
struct ParameterEvent
{
  using SharedPtr = std::shared_ptr<ParameterEvent>;
  using ConstSharedPtr = std::shared_ptr<const ParameterEvent>;

  builtin_interfaces::msg::Time stamp;
  std::string node;
  std::vector<Parameter> new_parameters;
  std::vector<Parameter> changed_parameters;
  std::vector<Parameter> deleted_parameters;
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__PARAMETER_EVENT_HPP_
