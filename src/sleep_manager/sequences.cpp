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

bool SleepManager::WakeUp() { return RunSequence(wakeup_sequence); }

bool SleepManager::Sleep() { return RunSequence(sleep_sequence); }

Sequence & SleepManager::SequenceOf(Way way)
{
  return way == Way::kWakeUp ? wakeup_sequence : sleep_sequence;
}

bool SleepManager::RunSequence(Sequence & s)
{
  // A second call while one executes must leave all of the executing call's state alone.
  if (!s.Enter()) {
    RCLCPP_ERROR(get_logger(), s.texts.compromised, 102600002);
    return false;
  }
  ScopeExit executing([&s] { s.Leave(); });

  if (!s.Running()) {
    s.Start();
    if (arbiter.TakeOwnInterrupt(s.way)) {
      RCLCPP_INFO(get_logger(), "%s", s.texts.fresh_start);
    }
  } else if (!s.Suspended()) {
    // Running but neither executing nor suspended: a call ended abnormally; start over.
    RCLCPP_ERROR(get_logger(), s.texts.compromised, 102600002);
    pending_mask.clear();
    EndSequence(s);
    return false;
  }

  while (static_cast<size_t>(s.Progress()) != clients.size()) {
    const std::vector<int> ready = ConstraintGraph::Ready(s.Degrees());
    std::vector<std::shared_ptr<ClientNode>> stage;
    for (int index : ready) {
      stage.push_back(clients[static_cast<size_t>(index)]);
    }
    if (stage.empty()) {
      // Only a cycle leaves clients that can never become ready; never loop on it.
      RCLCPP_ERROR(get_logger(), s.texts.stuck, s.texts.failed_code, WaitingNames(s).c_str());
      return Suspend(s, stage);
    }
    if (!AnyPending()) {
      pending_mask.assign(stage.size(), true);
    }
    diagnostics.RecordStage(s.way, stage, PendingNames(stage), SequenceStatus::kRunning);
    const bool stage_ok = SyncClientsState(stage, s.target);
    if (arbiter.StopsForOpposite(s.way)) {
      RCLCPP_INFO(get_logger(), "%s", s.texts.stopped);
      // Left-over positions would make the next stage of either direction fail for ever.
      pending_mask.clear();
      diagnostics.RecordNoSequence();
      diagnostics.Publish();
      break;
    }
    if (!stage_ok) {
      RCLCPP_ERROR(get_logger(), s.texts.failed, s.texts.failed_code, retry.PeriodSeconds());
      return Suspend(s, stage);
    }
    s.Advance(static_cast<int>(stage.size()));
    for (const auto & client : stage) {
      RCLCPP_INFO(get_logger(), s.texts.finished, client->name.c_str());
    }
    graph.Release(s.way, ready, s.Degrees());
    if (static_cast<size_t>(s.Progress()) == clients.size()) {
      diagnostics.RecordNoSequence();
    }
    diagnostics.Publish();
  }

  EndSequence(s);
  return true;
}

bool SleepManager::Suspend(Sequence & s, const std::vector<std::shared_ptr<ClientNode>> & stage)
{
  s.Suspend();
  diagnostics.RecordStage(s.way, stage, PendingNames(stage), SequenceStatus::kSuspended);
  diagnostics.Publish();
  return false;
}

std::string SleepManager::WaitingNames(const Sequence & s) const
{
  std::vector<int> waiting;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (s.Degrees()[i] > 0) {
      waiting.push_back(static_cast<int>(i));
    }
  }
  return JoinNames(NamesOf(clients, waiting));
}

void SleepManager::EndSequence(Sequence & s)
{
  s.Restart();
  ResetDegrees(s.way);
  arbiter.Ended(s.way);
}

void SleepManager::WaitForClientOperations()
{
  for (const auto & client : clients) {
    const auto & future = client->client->sync_future;
    if (future && future->valid()) {
      future->wait();
    }
  }
}

void SleepManager::StopClientAnswers()
{
  if (answers) {
    answers->Stop();
  }
}

void SleepManager::ReleaseClients()
{
  for (const auto & client : clients) {
    client->client->manager_node.reset();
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
    const bool configure = configure_clients;
    client->sync_future = client->Launch(
      [client, target, configure] { return client->QueryAndChangeState(target, configure); });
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
