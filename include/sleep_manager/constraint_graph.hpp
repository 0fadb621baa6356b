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

#ifndef SLEEP_MANAGER__CONSTRAINT_GRAPH_HPP_
#define SLEEP_MANAGER__CONSTRAINT_GRAPH_HPP_

#include <memory>
#include <vector>

#include "sleep_manager/client_node.hpp"

namespace sleep_manage
{

/// The direction in which a sequence walks the constraint graph.
enum class Way
{
  kWakeUp,
  kSleep
};

/// The constraints between the registered clients, fixed once the registry is complete: which
/// clients may go in which stage, in either direction.
class ConstraintGraph
{
public:
  /** @brief A graph without clients. */
  ConstraintGraph() = default;

  /** @brief The graph of a registry, from each record's prerequisites and dependents. */
  explicit ConstraintGraph(const std::vector<std::shared_ptr<ClientNode>> & clients);

  /** @brief Per client, how many others must finish before it may go, in a fresh sequence. */
  std::vector<int> Degrees(Way way) const;

  /** @brief The clients free to go now: those of degree 0, in index order. */
  static std::vector<int> Ready(const std::vector<int> & degrees);

  /** @brief Marks `stage` finished (-1) and lowers the degree of every client it held back. */
  void Release(Way way, const std::vector<int> & stage, std::vector<int> & degrees) const;

  /** @brief The stages a whole sequence takes; clients on a cycle never become ready. */
  std::vector<std::vector<int>> Plan(Way way) const;

  /** @brief The 1-based stage of a client in the plan, 0 when it has none. */
  int StageOf(Way way, int index) const;

  /** @brief How many stages the plan has. */
  int StageCount(Way way) const;

  /** @brief One cycle as client indices, its first repeated last; empty when there is none. */
  std::vector<int> FindCycle() const;

private:
  // Clients that wait for a client in that direction: its dependents when waking up, its
  // prerequisites when going to sleep.
  const std::vector<std::vector<int>> & Followers(Way way) const;

  std::vector<std::vector<int>> prerequisites_;
  std::vector<std::vector<int>> dependents_;
  std::vector<int> wakeup_stage_of_;
  std::vector<int> sleep_stage_of_;
  int wakeup_stage_count_ = 0;
  int sleep_stage_count_ = 0;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__CONSTRAINT_GRAPH_HPP_
