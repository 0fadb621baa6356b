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

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

void RefuseRepeatedNames(const std::string & parameter, const std::vector<std::string> & names)
{
  std::unordered_set<std::string> seen;
  for (const auto & name : names) {
    if (!seen.insert(name).second) {
      throw StartupError(
        "parameter \"" + parameter + "\" lists \"" + name + "\" more than once; list each " +
        "client once");
    }
  }
}

std::vector<std::string> SplitLines(const std::string & text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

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

std::string DescribePlan(
  const std::vector<std::shared_ptr<ClientNode>> & clients,
  const std::vector<std::vector<int>> & stages)
{
  if (stages.empty()) {
    return "none";
  }
  std::string text;
  for (size_t i = 0; i < stages.size(); ++i) {
    if (i > 0) {
      text += " -> ";
    }
    text += "[" + JoinNames(clients, stages[i], " ") + "]";
  }
  return text;
}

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
  const int wait_reboot_done = static_cast<int>(DeclareParameter<int64_t>(
    *this, "wait_reboot_done", "an integer number of minutes", int64_t{-1}));
  const std::chrono::nanoseconds pause(int64_t{wait_reboot_done} * 60000000000LL);
  // Shut down while pausing: there is nothing left to configure for.
  if (wait_reboot_done > 0 && !rclcpp::sleep_for(pause)) {
    return;
  }
  RCLCPP_INFO(get_logger(), "sleep-manager starts work");

  register_absent_clients =
    DeclareParameter<bool>(*this, "register_absent_clients", "true or false", false);
  configure_clients = DeclareParameter<bool>(*this, "configure_clients", "true or false", false);
  using Names = std::vector<std::string>;
  const auto client_nodes = DeclareParameter<Names>(
    *this, "client_nodes", "a list of node names, e.g. [camera, lidar]", Names{});
  RefuseRepeatedNames("client_nodes", client_nodes);
  for (const auto & name : client_nodes) {
    if (!IsNodePresent(name)) {
      RCLCPP_INFO(get_logger(), "%s not exit", name.c_str());
      if (!register_absent_clients) {
        continue;
      }
      RCLCPP_WARN(
        get_logger(), "%s is registered all the same: its stages fail until it appears",
        name.c_str());
    }
    const bool allow_fail =
      DeclareParameter<bool>(*this, name + ".allow_fail", "true or false", false);
    RCLCPP_INFO(get_logger(), "client:%s %d", name.c_str(), allow_fail ? 1 : 0);
    RegisterClient(name, allow_fail);
  }

  const auto constrained = DeclareParameter<Names>(
    *this, "constraint_node_list", "a list of client names, e.g. [planner]", Names{});
  RefuseRepeatedNames("constraint_node_list", constrained);
  for (const auto & name : constrained) {
    if (client_map.count(name) == 0 || (!register_absent_clients && !IsNodePresent(name))) {
      continue;
    }
    const std::string key = constraint_prefix + name;
    RCLCPP_INFO(get_logger(), "%s, node_list_name : %s", name.c_str(), key.c_str());
    const auto prerequisites =
      DeclareParameter<Names>(*this, key, "a list of client names, e.g. [camera, lidar]", Names{});
    for (const auto & prerequisite : prerequisites) {
      if (
        client_map.count(prerequisite) == 0 ||
        (!register_absent_clients && !IsNodePresent(prerequisite))) {
        continue;
      }
      RCLCPP_INFO(get_logger(), "node : %s", prerequisite.c_str());
      AddConstraint(*client_map[name], *client_map[prerequisite]);
    }
  }

  FinishRegistry();
  CheckConstraintCycle();
  WarnUnknownParameters(client_nodes, constrained);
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

void SleepManager::WarnUnknownParameters(
  const std::vector<std::string> & client_nodes, const std::vector<std::string> & constrained)
{
  std::vector<std::string> known = {
    "wait_reboot_done",  "client_nodes",       "constraint_node_list", "resync_time",
    "wait_async_done",   "diagnostics_period", "supervise_period",     "register_absent_clients",
    "configure_clients", "use_sim_time"};
  for (const auto & name : client_nodes) {
    known.push_back(name + ".allow_fail");
  }
  for (const auto & name : constrained) {
    known.push_back(constraint_prefix + name);
  }
  for (const auto & entry : get_node_parameters_interface()->get_parameter_overrides()) {
    const std::string & name = entry.first;
    // The client library's own parameters.
    const bool library =
      name.rfind("qos_overrides.", 0) == 0 || name == "start_type_description_service";
    if (library || std::find(known.begin(), known.end(), name) != known.end()) {
      continue;
    }
    const std::string closest = ClosestName(name, known);
    if (closest.empty()) {
      RCLCPP_WARN(get_logger(), "unknown parameter \"%s\"", name.c_str());
    } else {
      RCLCPP_WARN(
        get_logger(), "unknown parameter \"%s\" (did you mean \"%s\"?)", name.c_str(),
        closest.c_str());
    }
  }
}

std::string SleepManager::MisnamedSectionHint() const
{
  std::vector<std::string> own = {get_name()};
  for (const auto & file : ParameterFiles(ProcessArguments())) {
    for (const auto & section : TopLevelKeys(file)) {
      const std::string name = section.substr(section.rfind('/') + 1);
      if (
        name != own.front() && name.find('*') == std::string::npos &&
        !ClosestName(name, own).empty()) {
        return "the parameter file " + file + " has a section \"" + section + "\", not \"" +
               own.front() + "\"";
      }
    }
  }
  return "";
}

bool SleepManager::IsNodePresent(const std::string & node_name)
{
  FILE * pipe = popen("ros2 node list 2>&1", "r");
  if (pipe == nullptr) {
    RCLCPP_ERROR(get_logger(), "popen() failed!");
    return false;
  }
  std::string output;
  char buffer[128];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    output += buffer;
  }
  const int status = pclose(pipe);
  const std::vector<std::string> lines = SplitLines(output);
  if (status != 0) {
    // A failing tool lists nothing; its error text must not count as a node name.
    std::string how;
    if (status == -1) {
      how = "could not be waited for";
    } else if (WIFEXITED(status)) {
      how = "failed with exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      how = "was killed by signal " + std::to_string(WTERMSIG(status));
    } else {
      how = "failed with status " + std::to_string(status);
    }
    // The cause comes last: DDS may print notices of its own before the tool's error.
    std::string cause = "(no output)";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (!it->empty()) {
        cause = *it;
        break;
      }
    }
    RCLCPP_ERROR(get_logger(), "\"ros2 node list\" %s: %s", how.c_str(), cause.c_str());
    return false;
  }
  const std::string wanted = ResolveNodeName(node_name, get_namespace());
  if (wanted.empty()) {
    return false;
  }
  for (const auto & line : lines) {
    if (line == wanted) {
      return true;
    }
  }
  return false;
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

void SleepManager::LogStagePlan() const
{
  RCLCPP_INFO(
    get_logger(), "wake-up stages: %s", DescribePlan(clients, graph.Plan(Way::kWakeUp)).c_str());
  RCLCPP_INFO(
    get_logger(), "sleep stages: %s", DescribePlan(clients, graph.Plan(Way::kSleep)).c_str());
}

}  // namespace sleep_manage
