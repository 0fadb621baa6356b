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

#include <stdexcept>
#include <string>

namespace sleep_manage
{

/// A configuration or start-up fault that the user has to fix; the text says how.
class StartupError : public std::runtime_error
{
public:
  /** @brief Carries a message meant for the person who starts the node. */
  explicit StartupError(const std::string & what) : std::runtime_error(what) {}
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PARAMETERS_HPP_
