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
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

constexpr int64_t kNanosPerSecond = 1000000000LL;
constexpr std::chrono::milliseconds kLongestPause{200};

}  // namespace

SleepManager::CallbackReturn SleepManager::AwakeCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_INFO(get_logger(), kWakeUpTexts.callback, state.label);
  const bool ok = WakeUp();
  RCLCPP_INFO(get_logger(), kWakeUpTexts.outcome, ok ? "success" : "failed");
  return ok ? CallbackReturn::SUCCESS : CallbackReturn::FAILURE;
}

SleepManager::CallbackReturn SleepManager::SleepCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_INFO(get_logger(), kSleepTexts.callback, state.label);
  const bool ok = Sleep();
  RCLCPP_INFO(get_logger(), kSleepTexts.outcome, ok ? "success" : "failed");
  return ok ? CallbackReturn::SUCCESS : CallbackReturn::FAILURE;
}

bool SleepManager::WakeUp() { return RunSequence(wakeup_direction); }

bool SleepManager::Sleep() { return RunSequence(sleep_direction); }

bool SleepManager::RunSequence(Direction & d)
{
  // A second call while one executes must leave all of the executing call's state alone.
  if (d.executing.exchange(true)) {
    RCLCPP_ERROR(get_logger(), d.texts.compromised, 102600002);
    return false;
  }
  ScopeExit executing([&d] { d.executing.store(false); });

  if (!d.in_pipe.load()) {
    d.in_pipe.store(true);
    if (d.interrupt.load()) {
      d.interrupt.store(false);
      RCLCPP_INFO(get_logger(), "%s", d.texts.fresh_start);
    }
  } else if (!d.failed) {
    // Running but neither executing nor suspended: a call ended abnormally; start over.
    RCLCPP_ERROR(get_logger(), d.texts.compromised, 102600002);
    pending_mask.clear();
    EndSequence(d);
    return false;
  }

  while (d.progress != client_count) {
    const std::vector<int> ready = ConstraintGraph::Ready(d.degrees);
    std::vector<std::shared_ptr<ClientNode>> stage;
    for (int index : ready) {
      stage.push_back(clients[static_cast<size_t>(index)]);
    }
    if (stage.empty()) {
      // Only a cycle leaves clients that can never become ready; never loop on it.
      RCLCPP_ERROR(get_logger(), d.texts.stuck, d.texts.failed_code, WaitingNames(d).c_str());
      return Suspend(d, stage);
    }
    if (!AnyPending()) {
      pending_mask.assign(stage.size(), true);
    }
    diagnostics.RecordStage(d.way, stage, PendingNames(stage), SequenceStatus::kRunning);
    const bool stage_ok = SyncClientsState(stage, d.target);
    if (StopsForOpposite(d)) {
      RCLCPP_INFO(get_logger(), "%s", d.texts.stopped);
      // Left-over positions would make the next stage of either direction fail for ever.
      pending_mask.clear();
      diagnostics.RecordNoSequence();
      diagnostics.Publish();
      break;
    }
    if (!stage_ok) {
      RCLCPP_ERROR(get_logger(), d.texts.failed, d.texts.failed_code, resync_time);
      return Suspend(d, stage);
    }
    d.progress += static_cast<int>(stage.size());
    for (const auto & client : stage) {
      RCLCPP_INFO(get_logger(), d.texts.finished, client->name.c_str());
    }
    graph.Release(d.way, ready, d.degrees);
    if (d.progress == client_count) {
      diagnostics.RecordNoSequence();
    }
    diagnostics.Publish();
  }

  EndSequence(d);
  return true;
}

bool SleepManager::Suspend(Direction & d, const std::vector<std::shared_ptr<ClientNode>> & stage)
{
  d.failed = true;
  diagnostics.RecordStage(d.way, stage, PendingNames(stage), SequenceStatus::kSuspended);
  diagnostics.Publish();
  return false;
}

std::string SleepManager::WaitingNames(const Direction & d) const
{
  std::string names;
  for (int i = 0; i < client_count; ++i) {
    if (d.degrees[i] > 0) {
      names += (names.empty() ? "" : " ") + clients[i]->name;
    }
  }
  return names;
}

bool SleepManager::StopsForOpposite(Direction & d)
{
  // One step with the requests' decisions: a request that takes the other direction's interrupt
  // away either does so before this look, or sees this sequence stopping afterwards.
  std::lock_guard<std::mutex> lock(request_mutex);
  if (!d.opposite->interrupt.load()) {
    return false;
  }
  d.stopping.store(true);
  return true;
}

void SleepManager::EndSequence(Direction & d)
{
  d.progress = 0;
  d.failed = false;
  ResetDegrees(d.way);
  std::lock_guard<std::mutex> lock(request_mutex);
  d.stopping.store(false);
  // Last, because a request waiting for this sequence to stop goes on as soon as it sees this.
  d.in_pipe.store(false);
}

void SleepManager::WaitForClientOperations()
{
  for (const auto & client : clients) {
    const auto & future = client->client->sync_future;
    if (future && future->valid()) {
      future->wait();
    }
  }
  if (answers) {
    answers->Stop();
  }
}

bool SleepManager::AnyPending() const
{
  return std::find(pending_mask.begin(), pending_mask.end(), true) != pending_mask.end();
}

std::vector<std::string> SleepManager::PendingNames(
  const std::vector<std::shared_ptr<ClientNode>> & stage)
{
  std::vector<std::string> names;
  for (size_t j = 0; j < stage.size() && j < pending_mask.size(); ++j) {
    if (pending_mask[j]) {
      names.push_back(stage[j]->name);
    }
  }
  return names;
}

bool SleepManager::SyncClientsState(std::vector<std::shared_ptr<ClientNode>> stage, uint8_t target)
{
  const size_t count = stage.size();
  auto pending = [this](size_t position) {
    return position < pending_mask.size() && pending_mask[position];
  };

  for (size_t j = 0; j < count; ++j) {
    if (!pending(j)) {
      continue;
    }
    SleepClient * client = stage[j]->client.get();
    // An operation that outlived an earlier limit is waited for, never overlapped.
    if (client->OperationRunning()) {
      continue;
    }
    client->sync_future = std::make_shared<std::future<bool>>(std::async(
      std::launch::async, &SleepClient::QueryAndChangeState, client, target, configure_clients));
  }

  rclcpp::Clock clock(RCL_SYSTEM_TIME);
  const rclcpp::Time start = clock.now();
  for (;;) {
    const int64_t limit = static_cast<int64_t>(wait_async_done) * kNanosPerSecond;
    const int64_t elapsed = (clock.now() - start).nanoseconds();
    if (elapsed > limit || count == 0) {
      break;
    }
    std::future<bool> * unfinished = nullptr;
    for (size_t j = 0; j < count && unfinished == nullptr; ++j) {
      const SleepClient & client = *stage[j]->client;
      if (pending(j) && client.OperationRunning()) {
        unfinished = client.sync_future.get();
      }
    }
    if (unfinished == nullptr) {
      break;
    }
    // Wakes as soon as this client is done, and looks at the limit at least every 200 ms.
    const auto pause = std::min<std::chrono::nanoseconds>(
      kLongestPause, std::chrono::nanoseconds(limit - elapsed) + std::chrono::milliseconds(1));
    unfinished->wait_for(pause);
  }

  std::string failed_names;
  size_t failed_count = 0;
  for (size_t j = 0; j < count; ++j) {
    if (!pending(j)) {
      continue;
    }
    const SleepClient & client = *stage[j]->client;
    const uint8_t state = client.client_state.load();
    RCLCPP_DEBUG(
      get_logger(), "checking %s state: %s", client.client_name.c_str(),
      client.StateLabel(state).c_str());
    if (state == target || client.allow_fail) {
      pending_mask[j] = false;
    } else {
      failed_names += client.client_name + " ";
      ++failed_count;
    }
  }
  if (!AnyPending()) {
    return true;
  }
  RCLCPP_WARN(get_logger(), "sync fail %zu nodes: %s", failed_count, failed_names.c_str());
  return false;
}

}  // namespace sleep_manage
