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

#include "sleep_manager/security_check.hpp"

#include <string>

namespace sleep_manage
{

std::string CliProbeSecurityProblem(const EnvironmentLookup & lookup)
{
  const char * enable = lookup("ROS_SECURITY_ENABLE");
  // rcl turns security on only for exactly "true".
  if (enable == nullptr || std::string(enable) != "true") {
    return "";
  }
  const char * strategy = lookup("ROS_SECURITY_STRATEGY");
  // rcl enforces only for exactly "Enforce"; anything else, unset included, is permissive.
  if (strategy != nullptr && std::string(strategy) == "Enforce") {
    return "";
  }
  const std::string given =
    strategy == nullptr ? "is not set" : "is \"" + std::string(strategy) + "\"";
  return "ROS_SECURITY_ENABLE is true but ROS_SECURITY_STRATEGY " + given +
         ": a \"ros2 node list\" without its enclave would join unsecured, see none of the "
         "secured nodes and make every client look absent; set ROS_SECURITY_STRATEGY=Enforce";
}

}  // namespace sleep_manage
