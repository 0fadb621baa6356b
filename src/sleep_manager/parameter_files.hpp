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

#ifndef SLEEP_MANAGER__PARAMETER_FILES_HPP_
#define SLEEP_MANAGER__PARAMETER_FILES_HPP_

#include <string>
#include <vector>

namespace sleep_manage
{

// What the manager can tell a user about parameters it was given but cannot use: names that are
// close to known ones, node sections under a mistyped name, empty lists.

/** @brief The files given with --params-file in `arguments`, in order. */
std::vector<std::string> ParameterFiles(const std::vector<std::string> & arguments);

/** @brief This process's command line, from /proc/self/cmdline; empty where there is none. */
std::vector<std::string> ProcessArguments();

/** @brief The top-level keys of a parameter file: the node sections. */
std::vector<std::string> TopLevelKeys(const std::string & path);

/** @brief The keys of a parameter file whose value is an empty list, as "section.key". */
std::vector<std::string> EmptyListKeys(const std::string & path);

/** @brief The known name closest to `name`, or "" when none is close enough to be a typo. */
std::string ClosestName(const std::string & name, const std::vector<std::string> & known);

/** @brief Why a parameter file's empty list cannot be read, for each one; "" when none. */
std::string EmptyListHint(const std::vector<std::string> & arguments);

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PARAMETER_FILES_HPP_
