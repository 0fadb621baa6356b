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

#ifndef SLEEP_MANAGER__PLAN_CHECK_HPP_
#define SLEEP_MANAGER__PLAN_CHECK_HPP_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rclcpp/parameter_value.hpp"
#include "sleep_manager/client_node.hpp"
#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/parameter_table.hpp"
#include "sleep_manager/registry_plan.hpp"

namespace sleep_manage
{

/// What to check: a parameter file, for a manager of this name, against an optional listing.
struct PlanCheckRequest
{
  std::string params_file;
  std::string node_name = "sleep_manager";
  std::string node_namespace = "/";
  /// The running nodes (as `ros2 node list` prints them); without one every client is present.
  std::optional<std::vector<std::string>> listing;
};

/// What the manager would say at start-up, and the plans it would follow.
struct PlanCheck
{
  /// The manager's FATAL, ERROR and WARN lines in its order, then its two plan lines (INFO).
  std::vector<LogLine> lines;
  /// 0: clean; 1: the manager would not start; 2: it would start, with warnings.
  int exit_status = 0;
  Configuration configuration;
  Registry registry;
  std::vector<std::shared_ptr<ClientNode>> records;
  ConstraintGraph graph;
};

// The parameters a node `fully_qualified_name` takes from a parameter file, as rcl picks them:
// every section whose name matches it (exact, or with the wildcards "/*" and "/**"), the ones
// the file names later winning. Throws what rclcpp::parameter_map_from_yaml_file throws.
std::map<std::string, rclcpp::ParameterValue> FileParameters(
  const std::string & path, const std::string & fully_qualified_name);

/** @brief The node names of a `ros2 node list` output: its lines that start with '/'. */
std::vector<std::string> ParseListing(const std::string & text);

/** @brief Checks a parameter file the way the manager's start-up would, without a node. */
PlanCheck CheckPlan(const PlanCheckRequest & request);

/**
 * @brief A Graphviz graph of both plans: one cluster per direction, stages as ranks left to
 * right, constraints as edges, allow_fail clients marked and left-out names greyed.
 */
std::string PlanDot(const PlanCheck & check, const std::string & node_namespace);

/** @brief "[WARN] text" and the like: the plain form the plan check prints lines in. */
std::string PlainLine(const LogLine & line);

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PLAN_CHECK_HPP_
