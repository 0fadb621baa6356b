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

#ifndef SLEEP_MANAGER__REGISTRY_PLAN_HPP_
#define SLEEP_MANAGER__REGISTRY_PLAN_HPP_

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sleep_manager/client_node.hpp"
#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/parameter_table.hpp"

namespace sleep_manage
{

// What start-up makes of a checked configuration, without a node: which clients are managed,
// which constraints hold, what the user is told about the rest, and the plans that follow. The
// manager and the offline plan check both go through these.

/// A line as the manager logs it, at its level.
struct LogLine
{
  enum class Level
  {
    kInfo,
    kWarn,
    kError,
    kFatal
  };
  Level level;
  std::string text;
};

/// Whether a client, named as configured, is running now; each call may look anew.
using PresenceCheck = std::function<bool(const std::string &)>;
using LogSink = std::function<void(const LogLine &)>;

/// The clients start-up registers and the constraints between them.
struct Registry
{
  struct Client
  {
    std::string name;
    bool allow_fail = false;
  };
  /// In registration order: a client's position is its index.
  std::vector<Client> clients;
  /// (client, prerequisite) index pairs, in the order the constraint lists name them.
  std::vector<std::pair<int, int>> constraints;
  /// Clients whose constraint list was read.
  std::vector<std::string> constrained;
  /// Configured clients that are not managed.
  std::vector<std::string> dropped;
  /// (client, entry) pairs whose constraint no longer holds; entry "" for a whole list.
  std::vector<std::pair<std::string, std::string>> dropped_entries;

  /** @brief Whether `name` is a registered client. */
  bool Registered(const std::string & name) const;
};

/**
 * @brief Registers the clients of `configuration` that `present` finds (all of them with
 * `register_absent_clients`) and keeps the constraints between registered ones, asking in the
 * manager's order; the progress lines go to `log` as they happen.
 */
Registry BuildRegistry(
  const Configuration & configuration, bool register_absent_clients, const PresenceCheck & present,
  const LogSink & log);

/**
 * @brief The lines about what `registry` left out, with hints from `listing` (the last look's
 * fully qualified names) for a manager in `node_namespace`.
 */
std::vector<LogLine> DroppedLines(
  const Configuration & configuration, const Registry & registry,
  const std::vector<std::string> & listing, const std::string & node_namespace);

/** @brief The fully qualified name that `name` has for a node in namespace `node_namespace`. */
std::string ResolveNodeName(const std::string & name, const std::string & node_namespace);

/** @brief The fully qualified node names of a listing, for IsListed. */
std::unordered_set<std::string> NodeSet(const std::vector<std::string> & listing);

/**
 * @brief Whether the client `name` of a manager in `node_namespace` is among the fully qualified
 * names of `listing`.
 */
bool IsListed(
  const std::unordered_set<std::string> & listing, const std::string & name,
  const std::string & node_namespace);

/** @brief `names`, each but the first after `separator`. */
std::string JoinNames(const std::vector<std::string> & names, const std::string & separator = " ");

/** @brief The names of `clients` at `indices`, in that order. */
std::vector<std::string> NamesOf(
  const std::vector<std::shared_ptr<ClientNode>> & clients, const std::vector<int> & indices);

/** @brief Records of the registered clients, related as `registry` says, without proxies. */
std::vector<std::shared_ptr<ClientNode>> RegistryRecords(const Registry & registry);

/** @brief A client's name as the plan shows it: with the node it resolves to, where it differs. */
std::string PlanName(const std::string & name, const std::string & node_namespace);

/** @brief The "wake-up stages: ..." and "sleep stages: ..." lines of `clients`' plans. */
std::vector<std::string> StagePlanLines(
  const std::vector<std::shared_ptr<ClientNode>> & clients, const ConstraintGraph & graph,
  const std::string & node_namespace);

/**
 * @brief Names a section of `files` that looks meant for the node `own` in `node_namespace`
 * (usually named `usual`), when its required parameters were not found; "" when there is none.
 */
std::string MisnamedSectionHint(
  const std::vector<std::string> & files, const std::string & own,
  const std::string & node_namespace, const std::string & usual);

/**
 * @brief What a check with errors ends the start-up with: the first error, with `section_hint`
 * when a required parameter is missing, and how many more were logged.
 */
std::string StartupErrorText(const ConfigurationCheck & check, const std::string & section_hint);

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__REGISTRY_PLAN_HPP_
