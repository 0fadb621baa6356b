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

#ifndef RCLCPP__PARAMETER_MAP_HPP_
#define RCLCPP__PARAMETER_MAP_HPP_

#include <string>
#include <unordered_map>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"

namespace rclcpp
{

/// A map of fully qualified node names (or node name patterns such as "/**") to parameters.
using ParameterMap = std::unordered_map<std::string, std::vector<Parameter>>;

/// Parameters of a parameter file, per node section, as rcl_parse_yaml_file reads them: a section
/// name gets a leading slash, a section given twice is merged, a later value of a parameter
/// replaces the earlier one. Throws rclcpp::exceptions::RCLError with rcl's message when the file
/// cannot be read or parsed, and InvalidParameterValueException("No parameter value set") for a
/// value rcl cannot type (an empty list).
ParameterMap parameter_map_from_yaml_file(const std::string & yaml_filename);

}  // namespace rclcpp

#endif  // RCLCPP__PARAMETER_MAP_HPP_
