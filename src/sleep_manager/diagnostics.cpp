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

#include "sleep_manager/diagnostics.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagnostic_msgs/msg/key_value.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using diagnostic_msgs::msg::DiagnosticStatus;

std::string OrNone(const std::string & text) { return text.empty() ? "none" : text; }

void Add(DiagnosticStatus & status, const std::string & key, const std::string & value)
{
  diagnostic_msgs::msg::KeyValue entry;
  entry.key = key;
  entry.value = value;
  status.values.push_back(entry);
}

const char * SequenceName(Way way) { return way == Way::kSleep ? "sleep" : "wake-up"; }

}  // namespace

Diagnostics::Diagnostics(
  rclcpp_lifecycle::LifecycleNode & node, const std::vector<std::shared_ptr<ClientNode>> & clients,
  const ConstraintGraph & graph, std::function<ManagerView()> manager_view)
: node_(node), clients_(clients), graph_(graph), manager_view_(std::move(manager_view))
{
}

void Diagnostics::Start(int64_t period_s)
{
  if (period_s <= 0) {
    return;
  }
  const auto period = std::chrono::seconds(std::min<int64_t>(period_s, INT_MAX));
  publisher_ = rclcpp::create_publisher<diagnostic_msgs::msg::DiagnosticArray>(
    node_, "/diagnostics", rclcpp::QoS(10));
  // A group of its own: the re-sync timer's group is busy for a whole sequence.
  group_ = node_.create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, true);
  timer_ = node_.create_wall_timer(
    period, [this] { Publish(); }, group_);
}

void Diagnostics::RecordStage(
  Way way, const std::vector<std::shared_ptr<ClientNode>> & stage,
  const std::vector<std::string> & pending, SequenceStatus status)
{
  SequenceView view;
  view.present = true;
  view.way = way;
  view.status = status;
  view.stage = stage.empty() ? 0 : graph_.StageOf(way, stage.front()->index);
  for (const auto & client : stage) {
    view.stage_clients.push_back(client->name);
  }
  view.pending = pending;
  std::lock_guard<std::mutex> lock(view_mutex_);
  view_ = std::move(view);
}

void Diagnostics::RecordNoSequence()
{
  std::lock_guard<std::mutex> lock(view_mutex_);
  view_ = SequenceView{};
}

void Diagnostics::RecordRegistry(size_t configured, const std::vector<std::string> & not_found)
{
  std::lock_guard<std::mutex> lock(view_mutex_);
  configured_ = configured;
  not_found_ = not_found;
}

void Diagnostics::RecordDrift(const std::vector<std::string> & drifted)
{
  std::lock_guard<std::mutex> lock(view_mutex_);
  drifted_ = drifted;
}

std::string Diagnostics::StageText(Way way, int stage) const
{
  return stage > 0 ? std::to_string(stage) + " of " + std::to_string(graph_.StageCount(way))
                   : "none";
}

diagnostic_msgs::msg::DiagnosticArray Diagnostics::Diagnose() const
{
  SequenceView view;
  std::vector<std::string> drifted;
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    view = view_;
    drifted = drifted_;
  }
  const ManagerView manager = manager_view_();
  // The state the clients should be in: that of the sequence running or waiting, else that of
  // the manager, else that of the retry to come.
  uint8_t target = manager.retry_transition == kTransitionSleep ? kStateSleep : kStateWake;
  if (view.present) {
    target = view.way == Way::kSleep ? kStateSleep : kStateWake;
  } else if (manager.state == kStateWake || manager.state == kStateSleep) {
    target = manager.state;
  }

  diagnostic_msgs::msg::DiagnosticArray array;
  array.header.stamp = node_.now();
  array.status.push_back(DiagnoseManager(view, manager));

  const auto present = NodeSet(node_.get_node_graph_interface()->get_node_names());
  for (const auto & client : clients_) {
    const bool in_graph = IsListed(present, client->name, node_.get_namespace());
    const bool drift = std::find(drifted.begin(), drifted.end(), client->name) != drifted.end();
    array.status.push_back(DiagnoseClient(*client, view, target, in_graph, drift));
  }
  return array;
}

DiagnosticStatus Diagnostics::DiagnoseManager(
  const SequenceView & view, const ManagerView & manager) const
{
  const bool running = view.status == SequenceStatus::kRunning;
  DiagnosticStatus status;
  status.name = "sleep_manager: manager";
  status.hardware_id = node_.get_node_base_interface()->get_fully_qualified_name();
  status.level = manager.state == kStateWake || manager.state == kStateSleep ? DiagnosticStatus::OK
                 : manager.state == kStateUnsync ? DiagnosticStatus::WARN
                                                 : DiagnosticStatus::ERROR;
  std::string sequence = "none";
  std::string stage = StageText(view.way, view.stage);
  status.message = StateLabel(manager.state, StateNaming::kReported);
  if (view.present) {
    sequence = std::string(SequenceName(view.way)) +
               (running ? " running" : " suspended after a failed stage");
    status.message += std::string(": ") + SequenceName(view.way) +
                      (running ? " running" : " suspended") + " at stage " + stage;
  }
  if (view.stage > 0) {
    stage += ": [" + OrNone(JoinNames(view.stage_clients)) + "]";
  }
  Add(status, "state", StateLabel(manager.state, StateNaming::kReported));
  Add(status, "sequence", sequence);
  Add(status, "stage", stage);
  Add(status, "pending clients", OrNone(JoinNames(view.pending)));
  Add(status, "next retry", manager.next_retry);
  // A manager that lost clients at start-up never reports a plain OK: it manages less, or
  // nothing, of what it was given.
  std::lock_guard<std::mutex> lock(view_mutex_);
  if (configured_ > 0 && not_found_.size() == configured_) {
    status.level = DiagnosticStatus::ERROR;
    status.message =
      "none of the " + std::to_string(configured_) + " configured clients was found at start-up";
  } else if (!not_found_.empty()) {
    status.level = std::max<uint8_t>(status.level, DiagnosticStatus::WARN);
    status.message += "; " + std::to_string(not_found_.size()) + " of " +
                      std::to_string(configured_) +
                      " configured clients not found at start-up: " + OrNone(JoinNames(not_found_));
  }
  Add(status, "clients not found at start-up", OrNone(JoinNames(not_found_)));
  return status;
}

DiagnosticStatus Diagnostics::DiagnoseClient(
  const ClientNode & client, const SequenceView & view, uint8_t target, bool in_graph,
  bool drifted) const
{
  const SleepClient & proxy = *client.client;
  const SleepClient::Outcome outcome = proxy.LastOutcome();
  const uint8_t seen = proxy.client_state.load();
  const bool its_stage_failed =
    view.status == SequenceStatus::kSuspended &&
    std::find(view.pending.begin(), view.pending.end(), client.name) != view.pending.end();
  const std::string node_name = ResolveNodeName(client.name, node_.get_namespace());
  // The refusal alone does not tell a user that the node waits to be configured.
  const std::string error = outcome.unconfigured
                              ? ": unconfigured; " + SleepClient::ConfigureHint(node_name)
                            : outcome.error.empty() ? ""
                                                    : ": " + outcome.error;

  DiagnosticStatus status;
  status.name = "sleep_manager: " + client.name;
  status.hardware_id = node_name;
  if (!in_graph) {
    status.level = DiagnosticStatus::ERROR;
    status.message = "absent from the graph";
  } else if (view.present && its_stage_failed) {
    status.level = DiagnosticStatus::ERROR;
    status.message = "its stage failed" + error;
  } else if (drifted && seen != target) {
    status.level = DiagnosticStatus::ERROR;
    status.message = std::string("drifted: found ") + StateLabel(seen, StateNaming::kReported) +
                     ", to be brought back";
  } else if (seen == target) {
    status.level = DiagnosticStatus::OK;
    status.message = StateLabel(seen, StateNaming::kReported);
  } else if (!outcome.ok) {
    status.level = DiagnosticStatus::WARN;
    status.message =
      std::string(proxy.allow_fail ? "failed, allowed to fail" : "failed, to be retried") + error;
  } else {
    status.level = DiagnosticStatus::WARN;
    status.message = std::string("not ") + StateLabel(target, StateNaming::kReported) + " yet";
  }
  const bool done = !outcome.operation.empty();
  // What it was last seen in says nothing once it has left the graph.
  Add(status, "state", in_graph ? StateLabel(seen, StateNaming::kReported) : "gone");
  Add(status, "target", StateLabel(target, StateNaming::kReported));
  Add(status, "last operation", done ? outcome.operation : "none");
  Add(status, "outcome", !done ? "none" : outcome.ok ? "success" : "failed");
  Add(status, "error", outcome.error.empty() ? "none" : outcome.error);
  Add(status, "failures in a row", std::to_string(outcome.failures_in_a_row));
  Add(status, "allow_fail", proxy.allow_fail ? "true" : "false");
  Add(status, "wake-up stage", StageText(Way::kWakeUp, graph_.StageOf(Way::kWakeUp, client.index)));
  Add(status, "in graph", in_graph ? "yes" : "no");
  return status;
}

void Diagnostics::Publish() const
{
  if (!publisher_) {
    return;
  }
  try {
    publisher_->publish(Diagnose());
  } catch (const std::exception & e) {
    // At shutdown the graph goes away under a running callback; a report is never worth a crash.
    if (rclcpp::ok()) {
      RCLCPP_WARN(node_.get_logger(), "diagnostics not published: %s", e.what());
    }
  }
}

}  // namespace sleep_manage
