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

#include "sleep_manager/constraint_graph.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace sleep_manage
{

ConstraintGraph::ConstraintGraph(const std::vector<std::shared_ptr<ClientNode>> & clients)
{
  for (const auto & client : clients) {
    prerequisites_.push_back(client->prerequisites);
    dependents_.push_back(client->dependents);
  }
  for (Way way : {Way::kWakeUp, Way::kSleep}) {
    std::vector<int> & stage_of = way == Way::kWakeUp ? wakeup_stage_of_ : sleep_stage_of_;
    const std::vector<std::vector<int>> plan = Plan(way);
    stage_of.assign(clients.size(), 0);
    for (size_t s = 0; s < plan.size(); ++s) {
      for (int index : plan[s]) {
        stage_of[static_cast<size_t>(index)] = static_cast<int>(s) + 1;
      }
    }
    (way == Way::kWakeUp ? wakeup_stage_count_ : sleep_stage_count_) =
      static_cast<int>(plan.size());
  }
}

const std::vector<std::vector<int>> & ConstraintGraph::Followers(Way way) const
{
  return way == Way::kWakeUp ? dependents_ : prerequisites_;
}

std::vector<int> ConstraintGraph::Degrees(Way way) const
{
  // A client waits for those it follows, duplicates counted, as Release lowers once per entry.
  const auto & waits_for = way == Way::kWakeUp ? prerequisites_ : dependents_;
  std::vector<int> degrees;
  for (const auto & list : waits_for) {
    degrees.push_back(static_cast<int>(list.size()));
  }
  return degrees;
}

std::vector<int> ConstraintGraph::Ready(const std::vector<int> & degrees)
{
  std::vector<int> ready;
  for (size_t i = 0; i < degrees.size(); ++i) {
    if (degrees[i] == 0) {
      ready.push_back(static_cast<int>(i));
    }
  }
  return ready;
}

void ConstraintGraph::Release(
  Way way, const std::vector<int> & stage, std::vector<int> & degrees) const
{
  for (int index : stage) {
    degrees[static_cast<size_t>(index)] = -1;
    for (int next : Followers(way)[static_cast<size_t>(index)]) {
      --degrees[static_cast<size_t>(next)];
    }
  }
}

std::vector<std::vector<int>> ConstraintGraph::Plan(Way way) const
{
  std::vector<int> degrees = Degrees(way);
  std::vector<std::vector<int>> stages;
  for (std::vector<int> stage = Ready(degrees); !stage.empty(); stage = Ready(degrees)) {
    Release(way, stage, degrees);
    stages.push_back(stage);
  }
  return stages;
}

int ConstraintGraph::StageOf(Way way, int index) const
{
  const std::vector<int> & stage_of = way == Way::kWakeUp ? wakeup_stage_of_ : sleep_stage_of_;
  return index >= 0 && static_cast<size_t>(index) < stage_of.size() ? stage_of[index] : 0;
}

int ConstraintGraph::StageCount(Way way) const
{
  return way == Way::kWakeUp ? wakeup_stage_count_ : sleep_stage_count_;
}

std::vector<int> ConstraintGraph::FindCycle() const
{
  const int count = static_cast<int>(prerequisites_.size());
  enum class Mark
  {
    kNew,
    kOnPath,
    kDone
  };
  std::vector<Mark> marks(count, Mark::kNew);
  std::vector<int> path;
  std::vector<int> cycle;
  std::function<bool(int)> visit = [&](int client) {
    marks[client] = Mark::kOnPath;
    path.push_back(client);
    for (int prerequisite : prerequisites_[client]) {
      if (prerequisite < 0 || prerequisite >= count) {
        continue;
      }
      if (marks[prerequisite] == Mark::kOnPath) {
        cycle.assign(std::find(path.begin(), path.end(), prerequisite), path.end());
        cycle.push_back(prerequisite);
        return true;
      }
      if (marks[prerequisite] == Mark::kNew && visit(prerequisite)) {
        return true;
      }
    }
    marks[client] = Mark::kDone;
    path.pop_back();
    return false;
  };
  for (int i = 0; i < count; ++i) {
    if (marks[i] == Mark::kNew && visit(i)) {
      return cycle;
    }
  }
  return {};
}

}  // namespace sleep_manage
