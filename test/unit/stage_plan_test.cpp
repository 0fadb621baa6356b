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

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace
{

using sleep_manage::ClientNode;
using sleep_manage::ConstraintGraph;
using sleep_manage::Way;
using Registry = std::vector<std::shared_ptr<ClientNode>>;
using Stages = std::vector<std::vector<int>>;

// Builds a registry the way configuration does: "constraint.<name>" lists become
// prerequisites of <name> and dependents of each client named.
Registry Build(
  const std::vector<std::string> & names,
  const std::vector<std::pair<std::string, std::vector<std::string>>> & constraints)
{
  Registry clients;
  std::map<std::string, int> index;
  for (const auto & name : names) {
    index[name] = static_cast<int>(clients.size());
    clients.push_back(std::make_shared<ClientNode>(index[name], name, nullptr));
  }
  for (const auto & constraint : constraints) {
    auto & record = clients[index.at(constraint.first)];
    for (const auto & before : constraint.second) {
      record->prerequisites.push_back(index.at(before));
      clients[index.at(before)]->dependents.push_back(record->index);
    }
  }
  return clients;
}

TEST(StagePlan, FollowsConstraintsInBothDirections)
{
  struct Case
  {
    const char * what;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> constraints;
    Stages wakeup;
    Stages sleep;
  };
  const std::vector<Case> cases = {
    {"no constraints: one stage in index order", {"a", "b", "c"}, {}, {{0, 1, 2}}, {{0, 1, 2}}},
    {"two roots feeding two",
     {"P", "Q", "R", "S"},
     {{"R", {"P"}}, {"S", {"P", "Q"}}},
     {{0, 1}, {2, 3}},
     {{2, 3}, {0, 1}}},
    {"chain", {"X", "Y", "Z"}, {{"Y", {"X"}}, {"Z", {"Y"}}}, {{0}, {1}, {2}}, {{2}, {1}, {0}}},
    {"a shared prerequisite listed after its dependents",
     {"planner", "camera", "lidar"},
     {{"planner", {"camera", "lidar"}}},
     {{1, 2}, {0}},
     {{0}, {1, 2}}},
    {"a name repeated in one list counts once per entry",
     {"X", "Z"},
     {{"Z", {"X", "X"}}},
     {{0}, {1}},
     {{1}, {0}}},
    {"levels, not a plain reversal",
     {"a", "b", "c", "d"},
     {{"b", {"a"}}, {"c", {"b"}}, {"d", {"a"}}},
     {{0}, {1, 3}, {2}},
     {{2, 3}, {1}, {0}}},
    {"empty registry", {}, {}, {}, {}},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const Registry clients = Build(c.names, c.constraints);
    const ConstraintGraph graph(clients);
    EXPECT_EQ(graph.Plan(Way::kWakeUp), c.wakeup);
    EXPECT_EQ(graph.Plan(Way::kSleep), c.sleep);
    EXPECT_TRUE(graph.FindCycle().empty());
    // The stage numbers the diagnostics show are the plan's.
    for (Way way : {Way::kWakeUp, Way::kSleep}) {
      const Stages & plan = way == Way::kWakeUp ? c.wakeup : c.sleep;
      EXPECT_EQ(graph.StageCount(way), static_cast<int>(plan.size()));
      for (size_t s = 0; s < plan.size(); ++s) {
        for (int index : plan[s]) {
          EXPECT_EQ(graph.StageOf(way, index), static_cast<int>(s) + 1) << index;
        }
      }
    }
  }
}

TEST(StagePlan, CyclesAreFoundInOrderAndNeverPlanned)
{
  struct Case
  {
    const char * what;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> constraints;
    std::vector<int> cycle;
    Stages wakeup;
  };
  const std::vector<Case> cases = {
    {"a client naming itself", {"a", "b"}, {{"a", {"a"}}}, {0, 0}, {{1}}},
    {"two clients", {"a", "b"}, {{"a", {"b"}}, {"b", {"a"}}}, {0, 1, 0}, {}},
    {"three behind a free client",
     {"free", "a", "b", "c"},
     {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}},
     {1, 2, 3, 1},
     {{0}}},
    {"a cycle reached through a tail",
     {"t", "a", "b"},
     {{"t", {"a"}}, {"a", {"b"}}, {"b", {"a"}}},
     {1, 2, 1},
     {}},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const Registry clients = Build(c.names, c.constraints);
    const ConstraintGraph graph(clients);
    const std::vector<int> cycle = graph.FindCycle();
    EXPECT_EQ(cycle, c.cycle);
    // Each client of the cycle waits for the next one.
    for (size_t i = 0; i + 1 < cycle.size(); ++i) {
      const auto & waits_for = clients[cycle[i]]->prerequisites;
      EXPECT_NE(std::find(waits_for.begin(), waits_for.end(), cycle[i + 1]), waits_for.end());
    }
    EXPECT_EQ(graph.Plan(Way::kWakeUp), c.wakeup);
    // A client on the cycle has no stage.
    EXPECT_EQ(graph.StageOf(Way::kWakeUp, cycle.front()), 0);
  }
}

TEST(ResolveNodeName, RelativeNamesLiveInTheManagersNamespace)
{
  struct Case
  {
    const char * name;
    const char * ns;
    const char * resolved;
  };
  const std::vector<Case> cases = {
    {"camera_driver", "/", "/camera_driver"},
    {"camera_driver", "/robot", "/robot/camera_driver"},
    {"front/camera", "/robot", "/robot/front/camera"},
    {"/camera_driver", "/robot", "/camera_driver"},
    {"/robot/camera_driver", "/", "/robot/camera_driver"},
    {"camera_driver", "", "/camera_driver"},
    {"", "/robot", ""},
  };
  for (const auto & c : cases) {
    EXPECT_EQ(sleep_manage::ResolveNodeName(c.name, c.ns), c.resolved) << c.name << " in " << c.ns;
  }
}

}  // namespace
