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

// What the manager tells the graph about itself: its transitions and a diagnosis. Read-only:
// nothing here changes what a sequence does.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_status.hpp"
#include "diagnostic_msgs/msg/key_value.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using diagnostic_msgs::msg::DiagnosticStatus;

constexpr uint8_t kStateSyncFailed = 0;
constexpr uint8_t kStateUnsync = 1;
constexpr uint8_t kStateSleep = 2;
constexpr uint8_t kStateWake = 3;

const char * StateName(uint8_t id)
{
  switch (id) {
    case kStateSyncFailed:
      return "sync_failed";
    case kStateUnsync:
      return "unsync";
    case kStateSleep:
      return "sleep";
    case kStateWake:
      return "wake";
    default:
      return "unknown";
  }
}

std::string Join(const std::vector<std::string> & names)
{
  std::string text;
  for (const auto & name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text.empty() ? "none" : text;
}

void Add(DiagnosticStatus & status, const std::string & key, const std::string & value)
{
  diagnostic_msgs::msg::KeyValue entry;
  entry.key = key;
  entry.value = value;
  status.values.push_back(entry);
}

std::string StageText(int stage, int count)
{
  return stage > 0 ? std::to_string(stage) + " of " + std::to_string(count) : "none";
}

// The 1-based stage of each client in a plan.
std::vector<int> StageOf(const std::vector<std::vector<int>> & plan, size_t client_count)
{
  std::vector<int> stage_of(client_count, 0);
  for (size_t s = 0; s < plan.size(); ++s) {
    for (int index : plan[s]) {
      stage_of[static_cast<size_t>(index)] = static_cast<int>(s) + 1;
    }
  }
  return stage_of;
}

}  // namespace

void SleepManager::CreateObservers()
{
  wakeup_stage_of = StageOf(PlanStages(clients, true), clients.size());
  sleep_stage_of = StageOf(PlanStages(clients, false), clients.size());
  for (int stage : wakeup_stage_of) {
    wakeup_stage_count = std::max(wakeup_stage_count, stage);
  }
  for (int stage : sleep_stage_of) {
    sleep_stage_count = std::max(sleep_stage_count, stage);
  }

  // rcl_lifecycle (com_interface.c) publishes a lifecycle node's "~/transition_event" with
  // rcl_publisher_get_default_options(): rmw_qos_profile_default, keep last 10, reliable,
  // volatile. A plain publisher: a LifecyclePublisher would stay silent, since this node's
  // library state machine is never activated.
  transition_event_publisher = rclcpp::create_publisher<lifecycle_msgs::msg::TransitionEvent>(
    *this, "~/transition_event", rclcpp::QoS(10));
  // The diagnosis published when a stage ends still shows the state before the transition.
  state_machine->SetTransitionObserver([this](const rcl_lifecycle_transition_s & transition) {
    PublishTransitionEvent(transition);
    PublishDiagnostics();
  });

  int64_t period = 1;
  try {
    period = declare_parameter<int64_t>("diagnostics_period", 1);
  } catch (const rclcpp::exceptions::InvalidParameterTypeException & e) {
    throw StartupError(
      std::string("parameter \"diagnostics_period\" must be an integer number of seconds (") +
      e.what() + ")");
  }
  if (period <= 0) {
    diagnostics_period = 0;
    return;
  }
  diagnostics_period = static_cast<int>(std::min<int64_t>(period, INT_MAX));
  diagnostics_publisher = rclcpp::create_publisher<diagnostic_msgs::msg::DiagnosticArray>(
    *this, "/diagnostics", rclcpp::QoS(10));
  // A group of its own: the re-sync timer's group is busy for a whole sequence.
  diagnostics_group = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, true);
  diagnostics_timer = create_wall_timer(
    std::chrono::seconds(diagnostics_period), [this] { PublishDiagnostics(); }, diagnostics_group);
}

void SleepManager::PublishTransitionEvent(const rcl_lifecycle_transition_s & transition)
{
  if (!transition_event_publisher) {
    return;
  }
  lifecycle_msgs::msg::TransitionEvent event;
  event.timestamp = static_cast<uint64_t>(now().nanoseconds());
  event.transition.id = static_cast<uint8_t>(transition.id);
  event.transition.label = transition.label;
  event.start_state.id = static_cast<uint8_t>(transition.start->id);
  event.start_state.label = transition.start->label;
  event.goal_state.id = static_cast<uint8_t>(transition.goal->id);
  event.goal_state.label = transition.goal->label;
  try {
    transition_event_publisher->publish(event);
  } catch (const std::exception & e) {
    if (rclcpp::ok()) {
      RCLCPP_WARN(get_logger(), "transition event not published: %s", e.what());
    }
  }
}

int SleepManager::PlannedStage(bool wakeup, int index) const
{
  // A registry built without Init has no plan.
  const std::vector<int> & stage_of = wakeup ? wakeup_stage_of : sleep_stage_of;
  return index >= 0 && static_cast<size_t>(index) < stage_of.size() ? stage_of[index] : 0;
}

void SleepManager::RecordSequence(
  bool wakeup, const std::vector<std::shared_ptr<ClientNode>> & stage, bool running)
{
  SequenceView view;
  view.direction = wakeup ? "wake-up" : "sleep";
  view.executing = running;
  view.failed = !running;
  view.stage = stage.empty() ? 0 : PlannedStage(wakeup, stage.front()->index);
  for (size_t j = 0; j < stage.size(); ++j) {
    view.stage_clients.push_back(stage[j]->name);
    if (j < pending_mask.size() && pending_mask[j]) {
      view.pending.push_back(stage[j]->name);
    }
  }
  std::lock_guard<std::mutex> lock(sequence_view_mutex);
  sequence_view = std::move(view);
}

void SleepManager::ForgetSequence()
{
  std::lock_guard<std::mutex> lock(sequence_view_mutex);
  sequence_view = SequenceView{};
}

diagnostic_msgs::msg::DiagnosticArray SleepManager::Diagnose()
{
  SequenceView view;
  {
    std::lock_guard<std::mutex> lock(sequence_view_mutex);
    view = sequence_view;
  }
  const uint8_t state = state_machine->current_state.load()->id;
  // The state the clients should be in: that of the sequence running or waiting, else that of
  // the manager, else that of the retry to come.
  uint8_t target = resync_transition.load() == 4 ? kStateSleep : kStateWake;
  if (view.direction != nullptr) {
    target = std::string(view.direction) == "sleep" ? kStateSleep : kStateWake;
  } else if (state == kStateWake || state == kStateSleep) {
    target = state;
  }

  diagnostic_msgs::msg::DiagnosticArray array;
  array.header.stamp = now();

  DiagnosticStatus manager;
  manager.name = "sleep_manager: manager";
  manager.hardware_id = get_node_base_interface()->get_fully_qualified_name();
  manager.level = state == kStateWake || state == kStateSleep ? DiagnosticStatus::OK
                  : state == kStateUnsync                     ? DiagnosticStatus::WARN
                                                              : DiagnosticStatus::ERROR;
  std::string sequence = "none";
  if (view.direction != nullptr) {
    sequence = std::string(view.direction) +
               (view.executing ? " running" : " suspended after a failed stage");
  }
  const int stage_count = view.direction != nullptr && std::string(view.direction) == "sleep"
                            ? sleep_stage_count
                            : wakeup_stage_count;
  std::string stage = StageText(view.stage, stage_count);
  if (view.stage > 0) {
    stage += ": [" + Join(view.stage_clients) + "]";
  }
  std::string next_retry = "none";
  if (resync_timer && !resync_timer->is_canceled()) {
    const auto due =
      std::chrono::duration_cast<std::chrono::milliseconds>(resync_timer->time_until_trigger());
    char text[64];
    std::snprintf(
      text, sizeof(text), "in %.1f s (transition %u)", std::max<int64_t>(0, due.count()) / 1000.0,
      static_cast<unsigned>(resync_transition.load()));
    next_retry = text;
  }
  manager.message = StateName(state);
  if (view.direction != nullptr) {
    manager.message += std::string(": ") + view.direction +
                       (view.executing ? " running" : " suspended") + " at stage " +
                       StageText(view.stage, stage_count);
  }
  Add(manager, "state", StateName(state));
  Add(manager, "sequence", sequence);
  Add(manager, "stage", stage);
  Add(manager, "pending clients", Join(view.pending));
  Add(manager, "next retry", next_retry);
  array.status.push_back(manager);

  std::unordered_set<std::string> present;
  for (const auto & name : get_node_graph_interface()->get_node_names()) {
    present.insert(name);
  }
  const std::unordered_set<std::string> failing(view.pending.begin(), view.pending.end());
  for (const auto & client : clients) {
    const SleepClient & proxy = *client->client;
    const SleepClient::Outcome outcome = proxy.LastOutcome();
    const uint8_t seen = proxy.client_state.load();
    const std::string fqn = ResolveNodeName(client->name, get_namespace());
    const bool in_graph = present.count(fqn) > 0;

    DiagnosticStatus status;
    status.name = "sleep_manager: " + client->name;
    status.hardware_id = fqn;
    if (!in_graph) {
      status.level = DiagnosticStatus::ERROR;
      status.message = "absent from the graph";
    } else if (view.failed && failing.count(client->name) > 0) {
      status.level = DiagnosticStatus::ERROR;
      status.message = "its stage failed" + (outcome.error.empty() ? "" : ": " + outcome.error);
    } else if (seen == target) {
      status.level = DiagnosticStatus::OK;
      status.message = StateName(seen);
    } else if (!outcome.ok) {
      status.level = DiagnosticStatus::WARN;
      status.message =
        std::string(proxy.allow_fail ? "failed, allowed to fail" : "failed, to be retried") +
        (outcome.error.empty() ? "" : ": " + outcome.error);
    } else {
      status.level = DiagnosticStatus::WARN;
      status.message = std::string("not ") + StateName(target) + " yet";
    }
    Add(status, "state", StateName(seen));
    Add(status, "target", StateName(target));
    Add(status, "last operation", outcome.operation.empty() ? "none" : outcome.operation);
    Add(status, "outcome", outcome.operation.empty() ? "none" : outcome.ok ? "success" : "failed");
    Add(status, "error", outcome.error.empty() ? "none" : outcome.error);
    Add(status, "failures in a row", std::to_string(outcome.failures_in_a_row));
    Add(status, "allow_fail", proxy.allow_fail ? "true" : "false");
    Add(status, "wake-up stage", StageText(PlannedStage(true, client->index), wakeup_stage_count));
    Add(status, "in graph", in_graph ? "yes" : "no");
    array.status.push_back(status);
  }
  return array;
}

void SleepManager::PublishDiagnostics()
{
  if (!diagnostics_publisher) {
    return;
  }
  try {
    diagnostics_publisher->publish(Diagnose());
  } catch (const std::exception & e) {
    // At shutdown the graph goes away under a running callback; a report is never worth a crash.
    if (rclcpp::ok()) {
      RCLCPP_WARN(get_logger(), "diagnostics not published: %s", e.what());
    }
  }
}

}  // namespace sleep_manage
