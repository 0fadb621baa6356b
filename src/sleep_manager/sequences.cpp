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

#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

constexpr uint8_t kStateSleep = 2;
constexpr uint8_t kStateWake = 3;
constexpr int64_t kNanosPerSecond = 1000000000LL;
constexpr std::chrono::milliseconds kLongestPause{200};

class ClearOnExit
{
public:
  explicit ClearOnExit(std::atomic<bool> & flag) : flag_(flag) {}
  ~ClearOnExit() { flag_.store(false); }
  ClearOnExit(const ClearOnExit &) = delete;
  ClearOnExit & operator=(const ClearOnExit &) = delete;

private:
  std::atomic<bool> & flag_;
};

bool IsRunning(const std::shared_ptr<std::future<bool>> & future)
{
  return future && future->valid() &&
         future->wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

}  // namespace

// What tells the two sequences apart; everything else is shared.
struct SleepManager::Direction
{
  uint8_t target;
  bool wakeup;
  std::vector<int> & degrees;
  int & progress;
  std::atomic<bool> & in_pipe;
  bool & failed;
  std::atomic<bool> & own_interrupt;
  std::atomic<bool> & stop_interrupt;
  std::atomic<bool> & executing;
  void (SleepManager::*reset_degrees)();
  const char * fresh_start_text;
  const char * interrupted_text;
  const char * finished_format;
  const char * compromised_format;
  int failed_code;
  const char * failed_format;
  const char * stuck_format;
};

SleepManager::CallbackReturn SleepManager::AwakeCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_INFO(get_logger(), "awake_call. %s", state.label);
  const bool ok = WakeUp();
  RCLCPP_INFO(get_logger(), "sync awake %s", ok ? "success" : "failed");
  return ok ? CallbackReturn::SUCCESS : CallbackReturn::FAILURE;
}

SleepManager::CallbackReturn SleepManager::SleepCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_INFO(get_logger(), "sleep_call. %s", state.label);
  const bool ok = Sleep();
  RCLCPP_INFO(get_logger(), "sync sleep %s", ok ? "success" : "failed");
  return ok ? CallbackReturn::SUCCESS : CallbackReturn::FAILURE;
}

bool SleepManager::WakeUp()
{
  return RunSequence(Direction{
    kStateWake, true, wakeup_degrees, wakeup_progress, in_wakeup_pipe, wakeup_failed,
    wakeup_interrupt, sleep_interrupt, wakeup_executing, &SleepManager::ResetWakeUpDegree,
    "wakeup interrupt", "(wakeup) interrupted successfully", "%s woke up",
    "ErrorCode: %d, the atomicity of the system is compromised, calling wakeup()", 102600003,
    "ErrorCode: %d, wakeup failed, maybe some nodes failed, wait %d seconds",
    "ErrorCode: %d, wakeup failed, no node is ready to wake up, waiting nodes: %s"});
}

bool SleepManager::Sleep()
{
  return RunSequence(Direction{
    kStateSleep, false, sleep_degrees, sleep_progress, in_sleep_pipe, sleep_failed, sleep_interrupt,
    wakeup_interrupt, sleep_executing, &SleepManager::ResetSleepDegree, "sleep interrupt",
    "(sleep) interrupted successfully", "%s sleep",
    "ErrorCode: %d, the atomicity of the system is compromised, calling sleep()", 102600004,
    "ErrorCode: %d, sleep failed, maybe some nodes failed, wait %d seconds",
    "ErrorCode: %d, sleep failed, no node is ready to go to sleep, waiting nodes: %s"});
}

bool SleepManager::RunSequence(const Direction & d)
{
  // A second call while one executes must leave all of the executing call's state alone.
  if (d.executing.exchange(true)) {
    RCLCPP_ERROR(get_logger(), d.compromised_format, 102600002);
    return false;
  }
  ClearOnExit executing(d.executing);

  if (!d.in_pipe.load()) {
    d.in_pipe.store(true);
    if (d.own_interrupt.load()) {
      d.own_interrupt.store(false);
      RCLCPP_INFO(get_logger(), "%s", d.fresh_start_text);
    }
  } else if (!d.failed) {
    // Running but neither executing nor suspended: a call ended abnormally; start over.
    RCLCPP_ERROR(get_logger(), d.compromised_format, 102600002);
    d.progress = 0;
    d.failed = false;
    (this->*d.reset_degrees)();
    pending_mask.clear();
    d.in_pipe.store(false);
    return false;
  }

  while (d.progress != client_count) {
    const std::vector<std::shared_ptr<ClientNode>> stage = ReadyStage(d.degrees);
    if (stage.empty()) {
      // Only a cycle leaves clients that can never become ready; never loop on it.
      std::string waiting;
      for (int i = 0; i < client_count; ++i) {
        if (d.degrees[i] > 0) {
          waiting += (waiting.empty() ? "" : " ") + clients[i]->name;
        }
      }
      d.failed = true;
      RCLCPP_ERROR(get_logger(), d.stuck_format, d.failed_code, waiting.c_str());
      RecordSequence(d.wakeup, stage, false);
      PublishDiagnostics();
      return false;
    }
    if (!AnyPending()) {
      pending_mask.assign(stage.size(), true);
    }
    RecordSequence(d.wakeup, stage, true);
    const bool stage_ok = SyncClientsState(stage, d.target);
    if (d.stop_interrupt.load()) {
      RCLCPP_INFO(get_logger(), "%s", d.interrupted_text);
      // Left-over positions would make the next stage of either direction fail for ever.
      pending_mask.clear();
      ForgetSequence();
      PublishDiagnostics();
      break;
    }
    if (!stage_ok) {
      d.failed = true;
      RCLCPP_ERROR(get_logger(), d.failed_format, d.failed_code, resync_time);
      RecordSequence(d.wakeup, stage, false);
      PublishDiagnostics();
      return false;
    }
    d.progress += static_cast<int>(stage.size());
    for (const auto & client : stage) {
      RCLCPP_INFO(get_logger(), d.finished_format, client->name.c_str());
      d.degrees[client->index] = -1;
      for (int next : d.wakeup ? client->dependents : client->prerequisites) {
        --d.degrees[next];
      }
    }
    if (d.progress == client_count) {
      ForgetSequence();
    }
    PublishDiagnostics();
  }

  d.progress = 0;
  d.failed = false;
  (this->*d.reset_degrees)();
  // Last, because a request waiting for this sequence to stop goes on as soon as it sees this.
  d.in_pipe.store(false);
  return true;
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

std::vector<std::shared_ptr<ClientNode>> SleepManager::ReadyStage(
  const std::vector<int> & degrees) const
{
  std::vector<std::shared_ptr<ClientNode>> stage;
  for (int i = 0; i < client_count; ++i) {
    if (degrees[i] == 0) {
      stage.push_back(clients[i]);
    }
  }
  return stage;
}

bool SleepManager::AnyPending() const
{
  return std::find(pending_mask.begin(), pending_mask.end(), true) != pending_mask.end();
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
    if (IsRunning(client->sync_future)) {
      continue;
    }
    client->sync_future = std::make_shared<std::future<bool>>(
      std::async(std::launch::async, &SleepClient::QueryAndChangeState, client, target));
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
      const auto & future = stage[j]->client->sync_future;
      if (pending(j) && IsRunning(future)) {
        unfinished = future.get();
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
