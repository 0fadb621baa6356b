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

#ifndef ROS2_COMPAT__TOOLS__VERBS_HPP_
#define ROS2_COMPAT__TOOLS__VERBS_HPP_

#include <string>

#include "arg_parser.hpp"
#include "session.hpp"

namespace ros2cli
{

// Each verb gets its parsed arguments and returns the exit status. A verb that fails prints
// its message on stderr first, as ros2cli does with the string a verb returns.

ExitCode node_list(const Arguments & args);

ExitCode lifecycle_nodes(const Arguments & args);
ExitCode lifecycle_get(const Arguments & args);
ExitCode lifecycle_set(const Arguments & args);
ExitCode lifecycle_list(const Arguments & args);

ExitCode service_list(const Arguments & args, bool include_hidden_services);
ExitCode service_type(const Arguments & args, bool include_hidden_services);
ExitCode service_find(const Arguments & args, bool include_hidden_services);
ExitCode service_call(const Arguments & args);

ExitCode param_list(const Arguments & args);
ExitCode param_get(const Arguments & args);
ExitCode param_set(const Arguments & args);
ExitCode param_describe(const Arguments & args);

ExitCode topic_list(const Arguments & args, bool include_hidden_topics);
ExitCode topic_echo(const Arguments & args);

/// Prints a verb's failure text on stderr; returns 1.
ExitCode fail(const std::string & message);

/// A node name with its leading slash, as the verbs compare them.
inline std::string absolute(const std::string & name)
{
  return !name.empty() && name[0] == '/' ? name : "/" + name;
}

}  // namespace ros2cli

#endif  // ROS2_COMPAT__TOOLS__VERBS_HPP_
