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

#ifndef SUPPORT__MANAGER_MACHINE_HPP_
#define SUPPORT__MANAGER_MACHINE_HPP_

// The manager's whole machine as `ros2 lifecycle list -a` prints it.

#include <string>

namespace test_support
{

/// Every transition, grouped by start state in the order each state offers them.
constexpr const char * kManagerGraph =
  "- awake [3]\n\tStart: unsync\n\tGoal: wake\n"
  "- sleep [4]\n\tStart: unsync\n\tGoal: sleep\n"
  "- sync_failed [61]\n\tStart: unsync\n\tGoal: sync_failed\n"
  "- sleep [4]\n\tStart: sleep\n\tGoal: sleep\n"
  "- awake [3]\n\tStart: sleep\n\tGoal: wake\n"
  "- sync_failed [61]\n\tStart: sleep\n\tGoal: sync_failed\n"
  "- awake [3]\n\tStart: wake\n\tGoal: wake\n"
  "- sleep [4]\n\tStart: wake\n\tGoal: sleep\n"
  "- sync_failed [61]\n\tStart: wake\n\tGoal: sync_failed\n"
  "- awake [3]\n\tStart: sync_failed\n\tGoal: wake\n"
  "- sleep [4]\n\tStart: sync_failed\n\tGoal: sleep\n"
  "- sync_failed [61]\n\tStart: sync_failed\n\tGoal: sync_failed\n";

/// The lines of a `ros2 lifecycle list` output that describe transitions, in their order.
inline std::string TransitionLines(const std::string & out)
{
  std::string kept;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(start, end - start);
    if (
      line.rfind("- ", 0) == 0 || line.rfind("\tStart: ", 0) == 0 ||
      line.rfind("\tGoal: ", 0) == 0) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

}  // namespace test_support

#endif  // SUPPORT__MANAGER_MACHINE_HPP_
