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

#ifndef SLEEP_MANAGER__SCOPE_EXIT_HPP_
#define SLEEP_MANAGER__SCOPE_EXIT_HPP_

#include <utility>

namespace sleep_manage
{

/// Runs a function when the scope ends, on every way out of it.
template <typename F>
class ScopeExit
{
public:
  /** @brief Runs `f` at the end of the scope. */
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit &) = delete;
  ScopeExit & operator=(const ScopeExit &) = delete;

private:
  F f_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SCOPE_EXIT_HPP_
