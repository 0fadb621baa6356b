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

// Supervision, when switched on: every period the manager asks each client in the graph for its
// state and brings back the ones that are no longer where its own state says (a client that
// restarted, or one changed by hand), by running the current direction again.

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

// How long a round waits for a client's service and its answer together, at most half the
// period.
constexpr std::chrono::milliseconds kSuperviseAnswerLimit{1000};
// How often a round that spaces its queries looks for answers and requests.
constexpr std::chrono::milliseconds kSupervisePoll{10};

}  // namespace

void SleepManager::StartSupervision(int64_t period_s)
{
  if (period_s <= 0) {
    return;
  }
  supervise_period = std::chrono::seconds(period_s);
  // A group of its own: a round must not wait behind a re-sync tick's whole sequence.
  supervise_group = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, true);
  supervise_timer = create_wall_timer(
    std::chrono::seconds(period_s), [this] { SuperviseCallBack(); }, supervise_group);
}

void SleepManager::SuperviseCallBack()
{
  const uint8_t state = state_machine->current_state.load()->id;
  if ((state != kStateWake && state != kStateSleep) || requests_waiting.load() > 0) {
    return;
  }
  // Under the claim no sequence starts; a request that comes meanwhile ends the round.
  if (!arbiter.Claim()) {
    return;
  }
  ScopeExit release([this] { arbiter.Release(); });

  // A client that answers at all answers within a round trip: one that does not within the
  // limit (a killed process the graph still lists) must not hold the round, nor a request.
  const std::chrono::milliseconds answer_limit =
    std::min<std::chrono::milliseconds>(kSuperviseAnswerLimit, supervise_period / 2);
  // The queries start spread over the period, so that all answers are in before it ends.
  const std::chrono::nanoseconds spread = supervise_period - answer_limit;
  const auto present = NodeSet(get_node_graph_interface()->get_node_names());

  std::vector<std::string> drifted;
  std::vector<size_t> asking;  // clients whose query runs
  // Takes the answers that are in (all of them with `wait`) and notes the drifts among them.
  auto collect = [&](bool wait) {
    for (auto it = asking.begin(); it != asking.end();) {
      const ClientNode & record = *clients[*it];
      const SleepClient & client = *record.client;
      if (!wait && client.OperationRunning()) {
        ++it;
        continue;
      }
      // No answer is no drift: the client may be gone for a moment; the next round decides.
      if (client.sync_future->get()) {
        const uint8_t found = client.client_state.load();
        if (found != state) {
          RCLCPP_WARN(
            get_logger(), "client %s drifted: found %s, expected %s", record.name.c_str(),
            StateLabel(found, StateNaming::kLifecycle), StateLabel(state, StateNaming::kLifecycle));
          drifted.push_back(record.name);
        }
      }
      it = asking.erase(it);
    }
  };

  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < clients.size(); ++i) {
    const auto due =
      start + spread * static_cast<int64_t>(i) / static_cast<int64_t>(clients.size());
    while (std::chrono::steady_clock::now() < due && requests_waiting.load() == 0) {
      collect(false);
      if (!drifted.empty()) {
        break;
      }
      const auto left = due - std::chrono::steady_clock::now();
      if (!rclcpp::sleep_for(std::min<std::chrono::nanoseconds>(left, kSupervisePoll))) {
        break;
      }
    }
    // A drift is acted on at once, and a request goes first.
    collect(false);
    if (!drifted.empty() || requests_waiting.load() > 0 || !rclcpp::ok()) {
      break;
    }
    const ClientNode & record = *clients[i];
    SleepClient * client = record.client.get();
    // Gone from the graph: nobody would answer; the diagnosis shows it so.
    if (!IsListed(present, record.name, get_namespace())) {
      continue;
    }
    // One still busy with an earlier operation is left alone.
    if (!client->OperationRunning()) {
      client->sync_future = client->Launch(
        [client, answer_limit] { return client->QueryState(answer_limit / 2, answer_limit / 2); });
      asking.push_back(i);
    }
  }
  // The queries still out end within the answer limit.
  collect(true);
  diagnostics.RecordDrift(drifted);
  if (drifted.empty()) {
    return;
  }
  const Sequence & sequence = state == kStateWake ? wakeup_sequence : sleep_sequence;
  RCLCPP_INFO(
    get_logger(), "supervision: bringing %zu drifted clients back to %s", drifted.size(),
    StateLabel(state));
  if (TriggerOrHandToTimer(sequence)) {
    diagnostics.RecordDrift({});
  }
}

}  // namespace sleep_manage
