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

#ifndef SLEEP_MANAGER__PARAMETER_TABLE_HPP_
#define SLEEP_MANAGER__PARAMETER_TABLE_HPP_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rcl_interfaces/msg/parameter_descriptor.hpp"
#include "rclcpp/rclcpp.hpp"

namespace sleep_manage
{

/// One parameter of the manager: how it is declared, checked and explained.
struct ParameterRow
{
  std::string name;
  /// PARAMETER_NOT_SET: the parameter has no default and must be given.
  rclcpp::ParameterValue default_value;
  rclcpp::ParameterType type;
  /// What a value must be, as a message completes "must be ...".
  std::string expected;
  /// The description shown by `ros2 param describe`, with the unit.
  std::string description;
  /// Integer range, inclusive, and how it reads in a message; only when `ranged`.
  bool ranged = false;
  std::string range_text;
  int64_t from = 0;
  int64_t to = 0;
};

/// The manager's fixed parameters in declaration order; per-client ones come from ClientSpec.
const std::vector<ParameterRow> & ManagerParameters();

/** @brief The entry of ManagerParameters() named `name`; throws std::out_of_range otherwise. */
const ParameterRow & ManagerParameter(const std::string & name);

/** @brief The table row of a per-client parameter: "<client>.allow_fail" or
 * "constraint.<client>". */
ParameterRow AllowFailRow(const std::string & client);
ParameterRow ConstraintRow(const std::string & client);

/** @brief The descriptor a parameter is declared with: described, ranged and read-only. */
rcl_interfaces::msg::ParameterDescriptor Descriptor(const ParameterRow & row);

/// A configuration as the manager reads it, every value checked.
struct Configuration
{
  int64_t wait_reboot_done = -1;
  std::vector<std::string> client_nodes;
  std::map<std::string, bool> allow_fail;
  std::vector<std::string> constraint_node_list;
  /// Per listed client of client_nodes, its constraint list as given.
  std::map<std::string, std::vector<std::string>> constraints;
  int64_t resync_time = 0;
  int64_t wait_async_done = 0;
  int64_t diagnostics_period = 1;
  int64_t supervise_period = 0;
  bool register_absent_clients = false;
  bool configure_clients = false;
  std::string presence_probe = "cli";
};

/// What a check of the given parameters found: errors end the start-up, warnings do not.
struct ConfigurationCheck
{
  Configuration configuration;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  /// A parameter without default was not given: a misnamed file section may be why.
  bool required_missing = false;
};

/**
 * @brief Checks every parameter given to a manager in `node_namespace` at once, before anything
 * slow runs: types, ranges, required values, names, duplicates, cycles and unknown keys.
 */
ConfigurationCheck CheckParameters(
  const std::map<std::string, rclcpp::ParameterValue> & given, const std::string & node_namespace);

/** @brief Why `name` is no valid node name, or "" when it is one (relative or absolute). */
std::string NodeNameFault(const std::string & name);

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PARAMETER_TABLE_HPP_
