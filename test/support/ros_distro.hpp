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

#ifndef SUPPORT__ROS_DISTRO_HPP_
#define SUPPORT__ROS_DISTRO_HPP_

// What the processes under test offer depends on the rclcpp they were built with, the same one
// as the test's: Humble's 16 (which the stand-in mirrors) or Jazzy's 28.

#include <string>
#include <vector>

#include "rclcpp/version.h"

namespace test_support
{

/// From Jazzy on, every node also serves ~/get_type_description.
constexpr bool kNodesServeTypeDescription = RCLCPP_VERSION_GTE(28, 0, 0);

/// The services a node named `node` (fully qualified) offers of its own, as `ros2 service list`
/// sorts them: the six parameter services, and from Jazzy on the type-description service.
inline std::vector<std::string> NodeOwnServices(const std::string & node)
{
  std::vector<std::string> names = {"describe_parameters", "get_parameter_types", "get_parameters"};
  if (kNodesServeTypeDescription) {
    names.push_back("get_type_description");
  }
  names.insert(names.end(), {"list_parameters", "set_parameters", "set_parameters_atomically"});
  for (auto & name : names) {
    name = node + "/" + name;
  }
  return names;
}

}  // namespace test_support

#endif  // SUPPORT__ROS_DISTRO_HPP_
