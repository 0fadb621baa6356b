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

// Supervision, when switched on: every period the manager asks each client for its state and
// brings back the ones that are no longer where its own state says (a client that restarted, or
// one changed by hand), by running the current direction again.

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

// A client's own lifecycle state, as its operators know it.
const char * LifecycleLabel(uint8_t id)
{
  switch (id) {
    case lifecycle_msgs::msg::State::PRIMARY_STATE_UNCONFIGURED:
      return "unconfigured";
    case lifecycle_msgs::msg::State::PRIMARY_STATE_INACTIVE:
      return "inactive";
    case lifecycle_msgs::msg::State::PRIMARY_STATE_ACTIVE:
      return "active";
    case lifecycle_msgs::msg::State::PRIMARY_STATE_FINALIZED:
      return "finalized";
    default:
      return "in transition";
  }
}

}  // namespace

void SleepManager::StartSupervision(int64_t period_s)
{
  if (period_s <= 0) {
    return;
  }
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
  // Under the claim no sequence starts; a request that comes meanwhile waits for the queries.
  if (!ClaimSequence()) {
    return;
  }
  ScopeExit release([this] { ReleaseSequence(); });

  // All at once; one still busy with an earlier operation is left alone.
  std::vector<bool> asked(clients.size(), false);
  for (size_t i = 0; i < clients.size(); ++i) {
    SleepClient * client = clients[i]->client.get();
    if (!client->OperationRunning()) {
      client->sync_future = std::make_shared<std::future<bool>>(
        std::async(std::launch::async, &SleepClient::QueryState, client));
      asked[i] = true;
    }
  }
  std::vector<std::string> drifted;
  for (size_t i = 0; i < clients.size(); ++i) {
    const ClientNode & record = *clients[i];
    const SleepClient & client = *record.client;
    // Bounded by the call's own limits: 1 s to find the service, 10 s for the answer. No answer
    // is no drift: the client may be gone for a moment; the lease and the next round decide.
    if (!asked[i] || !client.sync_future->get()) {
      continue;
    }
    const uint8_t found = client.client_state.load();
    if (found != state) {
      RCLCPP_WARN(
        get_logger(), "client %s drifted: found %s, expected %s", record.name.c_str(),
        LifecycleLabel(found), LifecycleLabel(state));
      drifted.push_back(record.name);
    }
  }
  diagnostics.RecordDrift(drifted);
  if (drifted.empty()) {
    return;
  }
  const Direction & d = state == kStateWake ? wakeup_direction : sleep_direction;
  RCLCPP_INFO(
    get_logger(), "supervision: bringing %zu drifted clients back to %s", drifted.size(),
    StateLabel(state));
  if (TriggerOrHandToTimer(d)) {
    diagnostics.RecordDrift({});
  }
}

}  // namespace sleep_manage
