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
#include "sleep_manager/registry_plan.hpp"
#include "sleep_manager/security_check.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using Names = std::vector<std::string>;

}  // namespace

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
  Declare<Names>(ManagerParameter("constraint_node_list"));
  answers = std::make_unique<ClientAnswers>(get_node_base_interface()->get_context());
  const Registry registry = BuildRegistry(
    configuration, register_absent_clients,
    [this](const std::string & name) { return IsNodePresent(name); },
    [this](const LogLine & line) { Log(line); });
  for (const auto & client : registry.clients) {
    Declare<bool>(AllowFailRow(client.name));
    RegisterClient(client.name, client.allow_fail);
  }
  for (const auto & name : registry.constrained) {
    Declare<Names>(ConstraintRow(name));
  }
  for (const auto & constraint : registry.constraints) {
    AddConstraint(*clients[constraint.first], *clients[constraint.second]);
  }

  FinishRegistry();
  CheckConstraintCycle();
  for (const auto & line : DroppedLines(configuration, registry, last_listing, get_namespace())) {
    Log(line);
  }
  diagnostics.RecordRegistry(client_nodes.size(), registry.dropped);
  answers->Start();
  RCLCPP_INFO(get_logger(), "params configue done");
  LogStagePlan();
}

std::shared_ptr<ClientNode> SleepManager::RegisterClient(const std::string & name, bool allow_fail)
{
  auto client = std::make_shared<SleepClient>(name, shared_from_this(), allow_fail, answers.get());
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
  for (size_t i = 1; i < check.errors.size(); ++i) {
    RCLCPP_ERROR(get_logger(), "%s", check.errors[i].c_str());
  }
  throw StartupError(StartupErrorText(
    check, check.required_missing
             ? MisnamedSectionHint(
                 ParameterFiles(ProcessArguments()), get_name(), get_namespace(), node_name)
             : ""));
}

template <typename T>
T SleepManager::Declare(const ParameterRow & row)
{
  const auto descriptor = Descriptor(row);
  const rclcpp::ParameterValue value =
    row.default_value.get_type() == rclcpp::PARAMETER_NOT_SET
      ? declare_parameter(row.name, row.type, descriptor)
      : declare_parameter(row.name, row.default_value, descriptor);
  return value.get<T>();
}

template int64_t SleepManager::Declare<int64_t>(const ParameterRow & row);

void SleepManager::Log(const LogLine & line) const
{
  switch (line.level) {
    case LogLine::Level::kInfo:
      RCLCPP_INFO(get_logger(), "%s", line.text.c_str());
      break;
    case LogLine::Level::kWarn:
      RCLCPP_WARN(get_logger(), "%s", line.text.c_str());
      break;
    case LogLine::Level::kError:
      RCLCPP_ERROR(get_logger(), "%s", line.text.c_str());
      break;
    case LogLine::Level::kFatal:
      RCLCPP_FATAL(get_logger(), "%s", line.text.c_str());
      break;
  }
}

bool SleepManager::IsNodePresent(const std::string & node_name)
{
  last_listing = presence_probe.RunningNodes();
  return IsListed(NodeSet(last_listing), node_name, get_namespace());
}

void SleepManager::ResetWakeUpDegree() { ResetDegrees(Way::kWakeUp); }

void SleepManager::ResetSleepDegree() { ResetDegrees(Way::kSleep); }

void SleepManager::ResetDegrees(Way way)
{
  Sequence & sequence = SequenceOf(way);
  sequence.Degrees() = graph.Degrees(way);
  for (size_t i = 0; i < clients.size(); ++i) {
    RCLCPP_DEBUG(
      get_logger(), sequence.texts.degree, clients[i]->name.c_str(), sequence.Degrees()[i]);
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
    JoinNames(NamesOf(clients, cycle), " -> ") +
    " (each one waits for the next); remove one of these constraints");
}

void SleepManager::LogStagePlan() const
{
  for (const auto & line : StagePlanLines(clients, graph, get_namespace())) {
    RCLCPP_INFO(get_logger(), "%s", line.c_str());
  }
}

}  // namespace sleep_manage
