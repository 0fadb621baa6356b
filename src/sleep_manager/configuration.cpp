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
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/security_check.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using Names = std::vector<std::string>;

std::string JoinNames(
  const std::vector<std::shared_ptr<ClientNode>> & clients, const std::vector<int> & indices,
  const char * separator)
{
  std::string text;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) {
      text += separator;
    }
    text += clients[indices[i]]->name;
  }
  return text;
}

std::string LastSegment(const std::string & name) { return name.substr(name.rfind('/') + 1); }

}  // namespace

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

void SleepManager::ParamsConfigure()
{
  // Every fault of the given parameters is named before the pause and the looks for the
  // clients, which may take minutes.
  configuration = CheckConfiguration();
  if (configuration.presence_probe == "cli") {
    // A secured graph that the tool would not join must not pass for one without clients.
    const std::string problem =
      CliProbeSecurityProblem([](const char * name) { return std::getenv(name); });
    if (!problem.empty()) {
      throw StartupError(problem);
    }
  }
  const int wait_reboot_done =
    static_cast<int>(Declare<int64_t>(ManagerParameter("wait_reboot_done")));
  const std::chrono::nanoseconds pause(int64_t{wait_reboot_done} * 60000000000LL);
  // Shut down while pausing: there is nothing left to configure for.
  if (wait_reboot_done > 0 && !rclcpp::sleep_for(pause)) {
    return;
  }
  RCLCPP_INFO(get_logger(), "sleep-manager starts work");

  register_absent_clients = Declare<bool>(ManagerParameter("register_absent_clients"));
  configure_clients = Declare<bool>(ManagerParameter("configure_clients"));
  presence_probe.SetSource(
    Declare<std::string>(ManagerParameter("presence_probe")) == "graph"
      ? PresenceProbe::Source::kGraph
      : PresenceProbe::Source::kCli);
  const auto client_nodes = Declare<Names>(ManagerParameter("client_nodes"));
  Names dropped;
  for (const auto & name : client_nodes) {
    if (!IsNodePresent(name)) {
      RCLCPP_INFO(get_logger(), "%s not exit", name.c_str());
      if (!register_absent_clients) {
        dropped.push_back(name);
        continue;
      }
      RCLCPP_WARN(
        get_logger(), "%s is registered all the same: its stages fail until it appears",
        name.c_str());
    }
    const bool allow_fail = Declare<bool>(AllowFailSpec(name));
    RCLCPP_INFO(get_logger(), "client:%s %d", name.c_str(), allow_fail ? 1 : 0);
    RegisterClient(name, allow_fail);
  }

  const auto constrained = Declare<Names>(ManagerParameter("constraint_node_list"));
  // (client, entry) pairs whose constraint no longer holds.
  std::vector<std::pair<std::string, std::string>> dropped_entries;
  for (const auto & name : constrained) {
    if (client_map.count(name) == 0) {
      continue;
    }
    if (!register_absent_clients && !IsNodePresent(name)) {
      dropped_entries.emplace_back(name, "");
      continue;
    }
    const std::string key = constraint_prefix + name;
    RCLCPP_INFO(get_logger(), "%s, node_list_name : %s", name.c_str(), key.c_str());
    const auto prerequisites = Declare<Names>(ConstraintSpec(name));
    for (const auto & prerequisite : prerequisites) {
      if (
        client_map.count(prerequisite) == 0 ||
        (!register_absent_clients && !IsNodePresent(prerequisite))) {
        dropped_entries.emplace_back(name, prerequisite);
        continue;
      }
      RCLCPP_INFO(get_logger(), "node : %s", prerequisite.c_str());
      AddConstraint(*client_map[name], *client_map[prerequisite]);
    }
  }

  FinishRegistry();
  CheckConstraintCycle();
  WarnDropped(dropped, dropped_entries);
  diagnostics.RecordRegistry(client_nodes.size(), dropped);
  RCLCPP_INFO(get_logger(), "params configue done");
  LogStagePlan();
}

std::shared_ptr<ClientNode> SleepManager::RegisterClient(const std::string & name, bool allow_fail)
{
  auto client = std::make_shared<SleepClient>(name, shared_from_this(), allow_fail);
  auto record = std::make_shared<ClientNode>(static_cast<int>(clients.size()), name, client);
  clients.push_back(record);
  client_map[name] = record;
  return record;
}

void SleepManager::AddConstraint(ClientNode & client, ClientNode & before)
{
  client.prerequisites.push_back(before.index);
  before.dependents.push_back(client.index);
}

void SleepManager::FinishRegistry()
{
  client_count = static_cast<int>(clients.size());
  graph = ConstraintGraph(clients);
  ResetWakeUpDegree();
  ResetSleepDegree();
}

Configuration SleepManager::CheckConfiguration()
{
  const ConfigurationCheck check =
    CheckParameters(get_node_parameters_interface()->get_parameter_overrides(), get_namespace());
  for (const auto & warning : check.warnings) {
    RCLCPP_WARN(get_logger(), "%s", warning.c_str());
  }
  if (check.errors.empty()) {
    return check.configuration;
  }
  std::string first = check.errors.front();
  if (check.required_missing) {
    const std::string hint = MisnamedSectionHint();
    if (!hint.empty()) {
      first += "; " + hint;
    }
  }
  if (check.errors.size() == 1) {
    throw StartupError(first);
  }
  for (size_t i = 1; i < check.errors.size(); ++i) {
    RCLCPP_ERROR(get_logger(), "%s", check.errors[i].c_str());
  }
  const size_t more = check.errors.size() - 1;
  throw StartupError(
    first + " (and " + std::to_string(more) + " more configuration error" + (more > 1 ? "s" : "") +
    ", logged above)");
}

template <typename T>
T SleepManager::Declare(const ParameterSpec & spec)
{
  const auto descriptor = Descriptor(spec);
  const rclcpp::ParameterValue value =
    spec.default_value.get_type() == rclcpp::PARAMETER_NOT_SET
      ? declare_parameter(spec.name, spec.type, descriptor)
      : declare_parameter(spec.name, spec.default_value, descriptor);
  return value.get<T>();
}

template int64_t SleepManager::Declare<int64_t>(const ParameterSpec & spec);

void SleepManager::WarnDropped(
  const std::vector<std::string> & dropped,
  const std::vector<std::pair<std::string, std::string>> & dropped_entries)
{
  for (const auto & name : dropped) {
    const std::string wanted = ResolveNodeName(name, get_namespace());
    std::string hint;
    for (const auto & running : last_listing) {
      if (!running.empty() && LastSegment(running) == LastSegment(wanted)) {
        hint = "; " + running + " is running: name it \"" + running +
               "\" or start the manager in its namespace";
        break;
      }
    }
    if (hint.empty()) {
      // Typos are in the name itself, seldom in the namespace.
      Names segments;
      for (const auto & running : last_listing) {
        segments.push_back(LastSegment(running));
      }
      const std::string closest = ClosestName(LastSegment(wanted), segments);
      for (const auto & running : last_listing) {
        if (!closest.empty() && LastSegment(running) == closest) {
          hint = " (did you mean \"" + running + "\"?)";
          break;
        }
      }
    }
    RCLCPP_WARN(
      get_logger(), "client \"%s\" is not running as %s, so it is not managed%s", name.c_str(),
      wanted.c_str(), hint.c_str());
  }
  for (const auto & entry : dropped_entries) {
    const std::string & client = entry.first;
    const std::string & before = entry.second;
    // Names that are no configured client were named when the parameters were checked.
    if (before.empty()) {
      RCLCPP_WARN(
        get_logger(), "constraint.%s is not read: %s was gone at its second look", client.c_str(),
        client.c_str());
    } else if (client_map.count(before) == 0 && configuration.allow_fail.count(before) > 0) {
      RCLCPP_WARN(
        get_logger(), "%s no longer waits for %s: %s is not managed", client.c_str(),
        before.c_str(), before.c_str());
    } else if (client_map.count(before) > 0) {
      RCLCPP_WARN(
        get_logger(), "%s no longer waits for %s: %s was gone at its second look", client.c_str(),
        before.c_str(), before.c_str());
    }
  }
  if (!configuration.client_nodes.empty() && clients.empty()) {
    RCLCPP_ERROR(
      get_logger(),
      "none of the %zu configured clients was found at start-up: the manager manages nothing "
      "until it is restarted",
      configuration.client_nodes.size());
  }
}

std::string SleepManager::MisnamedSectionHint() const
{
  const std::string own = get_name();
  const std::string full = ResolveNodeName(own, get_namespace());
  for (const auto & file : ParameterFiles(ProcessArguments())) {
    for (const auto & section : TopLevelKeys(file)) {
      const std::string name = LastSegment(section);
      if (name.find('*') != std::string::npos) {
        continue;
      }
      // A relative section is for a node of that name in the root namespace.
      if (name == own) {
        if (ResolveNodeName(section, "/") != full) {
          return "the parameter file " + file + " has a section \"" + section +
                 "\", which is not for this node " + full + ": name the section \"" + full +
                 "\" or \"/**\"";
        }
        continue;
      }
      // Renamed at launch, while the file keeps the usual name.
      if (name == node_name) {
        return "the parameter file " + file + " has a section \"" + section +
               "\", but this node runs as \"" + own + "\" (renamed): name the section \"" + own +
               "\" or \"/**\"";
      }
      if (!ClosestName(name, {own}).empty()) {
        return "the parameter file " + file + " has a section \"" + section + "\", not \"" + own +
               "\"";
      }
    }
  }
  return "";
}

bool SleepManager::IsNodePresent(const std::string & node_name)
{
  last_listing = presence_probe.RunningNodes();
  const std::string wanted = ResolveNodeName(node_name, get_namespace());
  if (wanted.empty()) {
    return false;
  }
  return std::find(last_listing.begin(), last_listing.end(), wanted) != last_listing.end();
}

void SleepManager::ResetWakeUpDegree() { ResetDegrees(Way::kWakeUp); }

void SleepManager::ResetSleepDegree() { ResetDegrees(Way::kSleep); }

void SleepManager::ResetDegrees(Way way)
{
  Direction & direction = way == Way::kWakeUp ? wakeup_direction : sleep_direction;
  direction.degrees = graph.Degrees(way);
  for (size_t i = 0; i < clients.size(); ++i) {
    RCLCPP_DEBUG(
      get_logger(), direction.texts.degree, clients[i]->name.c_str(), direction.degrees[i]);
  }
}

void SleepManager::CheckConstraintCycle() const
{
  const std::vector<int> cycle = graph.FindCycle();
  if (cycle.empty()) {
    return;
  }
  throw StartupError(
    "the constraints form a cycle, so these clients could never wake up or go to sleep: " +
    JoinNames(clients, cycle, " -> ") +
    " (each one waits for the next); remove one of these constraints");
}

std::string SleepManager::PlanName(const std::string & name) const
{
  const std::string resolved = ResolveNodeName(name, get_namespace());
  return resolved == name || resolved == "/" + name ? name : name + " (" + resolved + ")";
}

void SleepManager::LogStagePlan() const
{
  for (const Way way : {Way::kWakeUp, Way::kSleep}) {
    const auto stages = graph.Plan(way);
    std::string text = stages.empty() ? "none" : "";
    for (size_t i = 0; i < stages.size(); ++i) {
      text += i > 0 ? " -> [" : "[";
      for (size_t j = 0; j < stages[i].size(); ++j) {
        text += (j > 0 ? " " : "") + PlanName(clients[stages[i][j]]->name);
      }
      text += "]";
    }
    RCLCPP_INFO(
      get_logger(), way == Way::kWakeUp ? "wake-up stages: %s" : "sleep stages: %s", text.c_str());
  }
}

}  // namespace sleep_manage
