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

#ifndef SLEEP_MANAGER__PARAMETERS_HPP_
#define SLEEP_MANAGER__PARAMETERS_HPP_

#include <optional>
#include <stdexcept>
#include <string>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

namespace sleep_manage
{

/// A configuration or start-up fault that the user has to fix; the text says how.
class StartupError : public std::runtime_error
{
public:
  /** @brief Carries a message meant for the person who starts the node. */
  explicit StartupError(const std::string & what) : std::runtime_error(what) {}
};

/**
 * @brief Declares a parameter of type `T` and reads it, once, at start-up.
 *
 * Without a default the parameter must be given. The library's errors become a StartupError
 * that names the parameter and says what it should hold (`expected`, e.g. "true or false").
 */
template <typename T>
T DeclareParameter(
  rclcpp_lifecycle::LifecycleNode & node, const std::string & name, const std::string & expected,
  const std::optional<T> & default_value = std::nullopt)
{
  const rclcpp::ParameterType type = rclcpp::ParameterValue(T{}).get_type();
  rclcpp::ParameterValue value;
  try {
    value = default_value ? node.declare_parameter(name, rclcpp::ParameterValue(*default_value))
                          : node.declare_parameter(name, type);
  } catch (const rclcpp::exceptions::InvalidParameterTypeException & e) {
    throw StartupError("parameter \"" + name + "\" must be " + expected + " (" + e.what() + ")");
  } catch (const rclcpp::exceptions::ParameterAlreadyDeclaredException & e) {
    throw StartupError("parameter \"" + name + "\" is used twice (" + e.what() + ")");
  }
  if (value.get_type() != type) {
    throw StartupError(
      "parameter \"" + name + "\" is missing: give it " + expected + ", in the parameter file " +
      "or as --ros-args -p " + name + ":=<value>");
  }
  return value.get<T>();
}

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PARAMETERS_HPP_
