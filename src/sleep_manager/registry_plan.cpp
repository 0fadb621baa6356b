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

#include "sleep_manager/registry_plan.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using Names = std::vector<std::string>;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a plain name comes back whole;
// "/front/lidar" gives "lidar".
std::string LastSegment(const std::string & name) { return name.substr(name.rfind('/') + 1); }

}  // namespace

// Compares the name as configured, without resolving it: "lidar" and "/lidar" are different
// clients here.
bool Registry::Registered(const std::string & name) const
{
  return std::any_of(
    clients.begin(), clients.end(), [&name](const Client & client) { return client.name == name; });
}

// Works in two passes: the clients first, so that each has an index, then the constraints, which
// refer to those indices. Unless absent clients are registered, presence is asked again in the
// second pass, so a node that disappears in between can lose its constraints though it stays a
// client.
Registry BuildRegistry(
  const Configuration & configuration, bool register_absent_clients, const PresenceCheck & present,
  const LogSink & log)
{
  Registry registry;
  std::map<std::string, int> index;
  for (const auto & name : configuration.client_nodes) {
    if (!present(name)) {
      log({LogLine::Level::kInfo, name + " not exit"});
      if (!register_absent_clients) {
        registry.dropped.push_back(name);
        continue;
      }
      log(
        {LogLine::Level::kWarn,
         name + " is registered all the same: its stages fail until it appears"});
    }
    const auto allow_fail = configuration.allow_fail.find(name);
    Registry::Client client{
      name, allow_fail != configuration.allow_fail.end() && allow_fail->second};
    log({LogLine::Level::kInfo, "client:" + name + " " + (client.allow_fail ? "1" : "0")});
    // The index is the size before the push, and so the position the client is about to take.
    index[name] = static_cast<int>(registry.clients.size());
    registry.clients.push_back(client);
  }

  for (const auto & name : configuration.constraint_node_list) {
    // A row for a name that was not registered has nothing to constrain. It is passed over without
    // an entry in dropped_entries.
    if (index.count(name) == 0) {
      continue;
    }
    if (!register_absent_clients && !present(name)) {
      // The empty second name marks the whole row as unread; DroppedLines tells it by that from a
      // single lost prerequisite.
      registry.dropped_entries.emplace_back(name, "");
      continue;
    }
    log({LogLine::Level::kInfo, name + ", node_list_name : " + ConstraintRow(name).name});
    registry.constrained.push_back(name);
    const auto list = configuration.constraints.find(name);
    if (list == configuration.constraints.end()) {
      continue;
    }
    for (const auto & prerequisite : list->second) {
      // Only this one prerequisite is dropped; the client keeps waiting for the rest of its list.
      if (index.count(prerequisite) == 0 || (!register_absent_clients && !present(prerequisite))) {
        registry.dropped_entries.emplace_back(name, prerequisite);
        continue;
      }
      log({LogLine::Level::kInfo, "node : " + prerequisite});
      // The waiting client comes first, its prerequisite second. With clients a and b, where b
      // waits for a, this stores (1, 0). Both names have been found in index by now, so the
      // brackets do not insert a new entry with 0.
      registry.constraints.emplace_back(index[name], index[prerequisite]);
    }
  }
  return registry;
}

// Explains what BuildRegistry left out, and why, as lines for the log. The listing only serves the
// hints; if it is empty, the lines come without them.
std::vector<LogLine> DroppedLines(
  const Configuration & configuration, const Registry & registry, const Names & listing,
  const std::string & node_namespace)
{
  std::vector<LogLine> lines;
  for (const auto & name : registry.dropped) {
    const std::string wanted = ResolveNodeName(name, node_namespace);
    std::string hint;
    for (const auto & running : listing) {
      // The same node in another namespace: the client "lidar" is wanted as "/lidar" while
      // "/front/lidar" runs. This is tried before the spelling, because an equal last segment is
      // the stronger clue.
      if (!running.empty() && LastSegment(running) == LastSegment(wanted)) {
        hint = "; " + running + " is running: name it \"" + running +
               "\" or start the manager in its namespace";
        break;
      }
    }
    if (hint.empty()) {
      // Typos are in the name itself, seldom in the namespace.
      Names segments;
      for (const auto & running : listing) {
        segments.push_back(LastSegment(running));
      }
      const std::string closest = ClosestName(LastSegment(wanted), segments);
      // The search for a close name saw only last segments, so the full name has to be found again
      // for the hint.
      for (const auto & running : listing) {
        if (!closest.empty() && LastSegment(running) == closest) {
          hint = " (did you mean \"" + running + "\"?)";
          break;
        }
      }
    }
    lines.push_back(
      {LogLine::Level::kWarn,
       "client \"" + name + "\" is not running as " + wanted + ", so it is not managed" + hint});
  }
  for (const auto & entry : registry.dropped_entries) {
    const std::string & client = entry.first;
    const std::string & before = entry.second;
    // Names that are no configured client were named when the parameters were checked.
    if (before.empty()) {
      lines.push_back(
        {LogLine::Level::kWarn,
         ConstraintRow(client).name + " is not read: " + client + " was gone at its second look"});
    } else if (!registry.Registered(before) && configuration.allow_fail.count(before) > 0) {
      lines.push_back(
        {LogLine::Level::kWarn,
         client + " no longer waits for " + before + ": " + before + " is not managed"});
    } else if (registry.Registered(before)) {
      lines.push_back(
        {LogLine::Level::kWarn, client + " no longer waits for " + before + ": " + before +
                                  " was gone at its second look"});
    }
  }
  if (!configuration.client_nodes.empty() && registry.clients.empty()) {
    lines.push_back(
      {LogLine::Level::kError,
       "none of the " + std::to_string(configuration.client_nodes.size()) +
         " configured clients was found at start-up: the manager manages nothing until it is "
         "restarted"});
  }
  return lines;
}

// Gives the full name of a node: "lidar" in "/front" becomes "/front/lidar". The root namespace is
// handled apart, as it would otherwise give "//lidar". An absolute name ignores the namespace, and
// an empty name stays empty.
std::string ResolveNodeName(const std::string & name, const std::string & node_namespace)
{
  if (name.empty() || name.front() == '/') {
    return name;
  }
  if (node_namespace.empty() || node_namespace == "/") {
    return "/" + name;
  }
  return node_namespace + "/" + name;
}

std::unordered_set<std::string> NodeSet(const Names & listing)
{
  return std::unordered_set<std::string>(listing.begin(), listing.end());
}

// The listing must hold full names, since the name is resolved first and then compared exactly. An
// empty name is never listed.
bool IsListed(
  const std::unordered_set<std::string> & listing, const std::string & name,
  const std::string & node_namespace)
{
  const std::string wanted = ResolveNodeName(name, node_namespace);
  return !wanted.empty() && listing.count(wanted) > 0;
}

std::string JoinNames(const Names & names, const std::string & separator)
{
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += (i > 0 ? separator : "") + names[i];
  }
  return text;
}

// The indices must be valid positions in clients; they are not checked.
Names NamesOf(
  const std::vector<std::shared_ptr<ClientNode>> & clients, const std::vector<int> & indices)
{
  Names names;
  for (const int index : indices) {
    names.push_back(clients[static_cast<size_t>(index)]->name);
  }
  return names;
}

// Record i stands for registry.clients[i], which lets the index pairs of the constraints be used
// on the records directly.
std::vector<std::shared_ptr<ClientNode>> RegistryRecords(const Registry & registry)
{
  std::vector<std::shared_ptr<ClientNode>> records;
  for (const auto & client : registry.clients) {
    records.push_back(
      std::make_shared<ClientNode>(static_cast<int>(records.size()), client.name, nullptr));
  }
  for (const auto & constraint : registry.constraints) {
    // Each constraint is entered at both ends: (1, 0) adds 0 to the prerequisites of record 1 and
    // 1 to the dependents of record 0.
    records[constraint.first]->prerequisites.push_back(constraint.second);
    records[constraint.second]->dependents.push_back(constraint.first);
  }
  return records;
}

// Adds the full name only where the namespace changes it: in "/front", "lidar" becomes "lidar
// (/front/lidar)"; in the root namespace it stays "lidar", and an absolute name is shown as it is.
std::string PlanName(const std::string & name, const std::string & node_namespace)
{
  const std::string resolved = ResolveNodeName(name, node_namespace);
  return resolved == name || resolved == "/" + name ? name : name + " (" + resolved + ")";
}

// Gives two lines, wake-up first and then sleep, such as "wake-up stages: [a] -> [b]". A direction
// without stages reads "none". The clients must be the records that the graph was built from,
// since its stages are indices into them.
Names StagePlanLines(
  const std::vector<std::shared_ptr<ClientNode>> & clients, const ConstraintGraph & graph,
  const std::string & node_namespace)
{
  Names lines;
  for (const Way way : {Way::kWakeUp, Way::kSleep}) {
    const auto stages = graph.Plan(way);
    std::string text = stages.empty() ? "none" : "";
    for (size_t i = 0; i < stages.size(); ++i) {
      text += i > 0 ? " -> [" : "[";
      Names names;
      for (const int index : stages[i]) {
        names.push_back(PlanName(clients[static_cast<size_t>(index)]->name, node_namespace));
      }
      text += JoinNames(names);
      text += "]";
    }
    lines.push_back((way == Way::kWakeUp ? "wake-up stages: " : "sleep stages: ") + text);
  }
  return lines;
}

// Looks for a section that was probably meant for this node but does not reach it, and returns a
// hint for the first one found, or an empty string.
std::string MisnamedSectionHint(
  const Names & files, const std::string & own, const std::string & node_namespace,
  const std::string & usual)
{
  const std::string full = ResolveNodeName(own, node_namespace);
  for (const auto & file : files) {
    for (const auto & section : TopLevelKeys(file)) {
      const std::string name = LastSegment(section);
      // Wildcard sections are no misspelt names, so they are not compared.
      if (name.find('*') != std::string::npos) {
        continue;
      }
      // A relative section is for a node of that name in the root namespace.
      if (name == own) {
        // For the node "sm" in "/robot", the section "sm" resolves to "/sm" and not to
        // "/robot/sm", so it gets the hint. The section "/robot/sm" is right, and the search moves
        // on to the next one.
        if (ResolveNodeName(section, "/") != full) {
          return "the parameter file " + file + " has a section \"" + section +
                 "\", which is not for this node " + full + ": name the section \"" + full +
                 "\" or \"/**\"";
        }
        continue;
      }
      // Renamed at launch, while the file keeps the usual name.
      if (name == usual) {
        return "the parameter file " + file + " has a section \"" + section +
               "\", but this node runs as \"" + own + "\" (renamed): name the section \"" + own +
               "\" or \"/**\"";
      }
      // Reached only by names that are neither the node's own nor the usual one, so a close match
      // here points to a typo.
      if (!ClosestName(name, {own}).empty()) {
        return "the parameter file " + file + " has a section \"" + section + "\", not \"" + own +
               "\"";
      }
    }
  }
  return "";
}

// Puts the first error, the section hint and the count of the others into one line: three errors
// give the first with "(and 2 more configuration errors, logged above)". The caller has to log the
// others itself beforehand.
std::string StartupErrorText(const ConfigurationCheck & check, const std::string & section_hint)
{
  std::string first = check.errors.empty() ? "" : check.errors.front();
  if (check.required_missing && !section_hint.empty()) {
    first += "; " + section_hint;
  }
  if (check.errors.size() <= 1) {
    return first;
  }
  const size_t more = check.errors.size() - 1;
  return first + " (and " + std::to_string(more) + " more configuration error" +
         (more > 1 ? "s" : "") + ", logged above)";
}

}  // namespace sleep_manage
