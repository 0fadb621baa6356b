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

#ifndef SLEEP_MANAGER__SECURITY_CHECK_HPP_
#define SLEEP_MANAGER__SECURITY_CHECK_HPP_

#include <functional>
#include <string>

namespace sleep_manage
{

/** @brief Reads one environment variable: its value, or nullptr when it is not set. */
using EnvironmentLookup = std::function<const char *(const char *)>;

/**
 * @brief Why the `ros2 node list` presence probe cannot be trusted under the DDS security the
 * environment asks for, or "" when it can. With security on, any strategy but Enforce lets a probe
 * whose enclave is missing join the graph unsecured, see none of the secured nodes and report every
 * client absent without a word; start-up must stop on it.
 */
std::string CliProbeSecurityProblem(const EnvironmentLookup & lookup);

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SECURITY_CHECK_HPP_
