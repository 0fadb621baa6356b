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

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon.hpp"
#include "verbs.hpp"

namespace ros2cli
{

ExitCode node_list(const Arguments & args)
{
  const auto nodes = visible_nodes(list_graph(args, false), args.flag("all"));
  if (args.flag("count_nodes")) {
    std::printf("%zu\n", nodes.size());
    return 0;
  }
  std::vector<std::string> names;
  for (const auto & node : nodes) {
    names.push_back(node.full_name);
  }
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
    // The wording is ros2cli's own, grammar included.
    std::fputs(
      "WARNING: Be aware that are nodes in the graph that share an exact name, this can have "
      "unintended side effects.\n",
      stderr);
    std::fflush(stderr);
  }
  for (const auto & name : names) {
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

}  // namespace ros2cli
