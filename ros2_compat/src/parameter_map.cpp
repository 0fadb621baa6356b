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

#include "rclcpp/parameter_map.hpp"

#include <string>
#include <vector>

#include "rclcpp/detail/arguments.hpp"

namespace rclcpp
{

namespace
{

// rcl's error text "<message>, at <file>:<line>", taken apart again for RCLErrorBase.
exceptions::RCLErrorBase error_base(const std::string & text)
{
  const size_t at = text.rfind(", at ");
  const size_t colon = text.rfind(':');
  if (at == std::string::npos || colon == std::string::npos || colon < at) {
    return exceptions::RCLErrorBase(1, text, "", 0);
  }
  return exceptions::RCLErrorBase(
    1, text.substr(0, at), text.substr(at + 5, colon - at - 5), std::stoul(text.substr(colon + 1)));
}

}  // namespace

ParameterMap parameter_map_from_yaml_file(const std::string & yaml_filename)
{
  std::vector<detail::Arguments::ParameterRule> rules;
  try {
    detail::parse_params_file(yaml_filename, rules);
  } catch (const detail::RclParseError & e) {
    throw exceptions::RCLError(error_base(e.what()), "");
  }
  ParameterMap map;
  for (const auto & rule : rules) {
    if (rule.value.get_type() == PARAMETER_NOT_SET) {
      throw exceptions::InvalidParameterValueException("No parameter value set");
    }
    std::vector<Parameter> & parameters = map[rule.node_pattern];
    bool replaced = false;
    for (auto & parameter : parameters) {
      if (parameter.get_name() == rule.name) {
        parameter = Parameter(rule.name, rule.value);
        replaced = true;
      }
    }
    if (!replaced) {
      parameters.emplace_back(rule.name, rule.value);
    }
  }
  return map;
}

}  // namespace rclcpp
