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

#ifndef SUPPORT__PRESENCE_CASES_HPP_
#define SUPPORT__PRESENCE_CASES_HPP_

// One graph and the names a manager in /robot must and must not find in it, for every way of
// looking: a faked listing and the live graph give the same verdicts.

#include <string>
#include <vector>

namespace test_support
{

const char * const kPresenceNamespace = "/robot";

struct GraphNode
{
  const char * name;
  const char * ns;

  std::string FullName() const
  {
    const std::string space = ns;
    return (space == "/" ? "" : space) + "/" + name;
  }
};

/// The manager's own node comes last.
inline const std::vector<GraphNode> & PresenceGraph()
{
  static const std::vector<GraphNode> nodes = {
    {"camera_driver", "/robot"}, {"camera_driver_2", "/"},    {"lidar", "/"},
    {"camera", "/robot/front"},  {"sleep_manager", "/robot"},
  };
  return nodes;
}

/// A client name as configured, and whether it names a node of PresenceGraph(): whole resolved
/// names only, never a part of one, nor a namespace.
struct PresenceCase
{
  const char * name;
  bool present;
};

inline const std::vector<PresenceCase> & PresenceCases()
{
  static const std::vector<PresenceCase> cases = {
    {"camera_driver", true},    {"/robot/camera_driver", true},
    {"/lidar", true},           {"front/camera", true},
    {"/camera_driver_2", true}, {"/camera_driver", false},
    {"lidar", false},           {"camera", false},
    {"robot", false},           {"driver", false},
    {"camera_driver_2", false}, {"/robot/camera", false},
    {"/robot", false},          {"", false},
  };
  return cases;
}

}  // namespace test_support

#endif  // SUPPORT__PRESENCE_CASES_HPP_
