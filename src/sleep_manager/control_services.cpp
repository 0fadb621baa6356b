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

#include <chrono>
#include <memory>
#include <utility>

#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

constexpr uint8_t kTransitionAwake = 3;
constexpr uint8_t kTransitionSleep = 4;
constexpr uint8_t kTransitionSyncFailed = 61;
constexpr std::chrono::milliseconds kPollPeriod{10};

template <typename F>
class ScopeExit
{
public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit &) = delete;
  ScopeExit & operator=(const ScopeExit &) = delete;

private:
  F f_;
};

}  // namespace

void SleepManager::GetStateCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetState::Request> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetState::Response> & response)
{
  const rcl_lifecycle_state_s * state = state_machine->current_state.load();
  response->current_state.id = state->id;
  response->current_state.label = state->label;
}

void SleepManager::GetAvailableTransitionsCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response> & response)
{
  const rcl_lifecycle_state_s * state = state_machine->current_state.load();
  response->available_transitions.resize(state->valid_transition_size);
  for (unsigned int i = 0; i < state->valid_transition_size; ++i) {
    const rcl_lifecycle_transition_s & transition = state->valid_transitions[i];
    auto & description = response->available_transitions[i];
    description.transition.id = static_cast<uint8_t>(transition.id);
    description.transition.label = transition.label;
    description.start_state.id = transition.start->id;
    description.start_state.label = transition.start->label;
    description.goal_state.id = transition.goal->id;
    description.goal_state.label = transition.goal->label;
  }
}

void SleepManager::ChangeStateCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Request> & request,
  const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Response> & response)
{
  const uint8_t transition = request->transition.id;
  RCLCPP_INFO(get_logger(), "change state request arrived, target_transition: %d", transition);
  if (transition == kTransitionSleep) {
    response->success = RequestSleep();
  } else if (transition == kTransitionAwake) {
    response->success = RequestWakeUp();
  } else {
    RCLCPP_ERROR(
      get_logger(),
      "ErrorCode: %d, wrong target transition_id: %d, should be awake: %d or sleep: %d", 102600001,
      transition, kTransitionAwake, kTransitionSleep);
    response->success = false;
  }
}

bool SleepManager::RequestSleep()
{
  // Set once this request got through SleepInterrupt: it then owns `sleep_interrupt`.
  bool interrupting = false;
  for (;;) {
    if (!interrupting) {
      if (in_wakeup_pipe.load() || wakeup_interrupt.load()) {
        RCLCPP_INFO(get_logger(), "detect if we can interrupt here to sleep");
        if (!SleepInterrupt()) {
          RCLCPP_INFO(get_logger(), "sleep interrupt was interrupted");
          return false;
        }
        RCLCPP_INFO(get_logger(), "sleep interrupt");
        interrupting = true;
      }
    } else if (!WaitWhileRunning(in_wakeup_pipe, sleep_interrupt)) {
      RCLCPP_INFO(get_logger(), "sleep interrupt was interrupted");
      return false;
    }
    if (in_sleep_pipe.load()) {
      if (sleep_interrupt.load()) {
        sleep_interrupt.store(false);
        RCLCPP_INFO(get_logger(), "sleep interrupt dose not interrupt it self");
      }
      RCLCPP_INFO(get_logger(), "already in the sleep pipe");
      return false;
    }
    if (ClaimSequence()) {
      // While the claim is held no sequence starts or ends, so the flags stay as seen here.
      if (!in_wakeup_pipe.load() && !in_sleep_pipe.load()) {
        return RunRequestedTransition(kTransitionSleep);
      }
      ReleaseSequence();
    }
    if (!rclcpp::sleep_for(kPollPeriod)) {
      return false;
    }
  }
}

bool SleepManager::RequestWakeUp()
{
  bool interrupting = false;
  for (;;) {
    if (!interrupting) {
      if (in_sleep_pipe.load() || sleep_interrupt.load()) {
        RCLCPP_INFO(get_logger(), "detect if we can interrupt here to wake up");
        if (!WakeUpInterrupt()) {
          RCLCPP_INFO(get_logger(), "wake interrupt was interrupted");
          return false;
        }
        interrupting = true;
      }
    } else if (!WaitWhileRunning(in_sleep_pipe, wakeup_interrupt)) {
      RCLCPP_INFO(get_logger(), "wake interrupt was interrupted");
      return false;
    }
    if (in_wakeup_pipe.load()) {
      if (wakeup_interrupt.load()) {
        RCLCPP_INFO(get_logger(), "wake interrupt dose not interrupt it self");
        wakeup_interrupt.store(false);
      }
      RCLCPP_INFO(get_logger(), "already in the wake up pipe");
      return false;
    }
    if (ClaimSequence()) {
      if (!in_wakeup_pipe.load() && !in_sleep_pipe.load()) {
        return RunRequestedTransition(kTransitionAwake);
      }
      ReleaseSequence();
    }
    if (!rclcpp::sleep_for(kPollPeriod)) {
      return false;
    }
  }
}

bool SleepManager::SleepInterrupt()
{
  if (sleep_interrupt.load()) {
    RCLCPP_INFO(
      get_logger(),
      "(SleepInterrupt)the atomicity of the system is compromised, return false directly");
    return false;
  }
  const bool wakeup_waiting = wakeup_interrupt.load();
  sleep_interrupt.store(true);
  if (wakeup_waiting) {
    RCLCPP_INFO(get_logger(), "try to interrupt wakeup_interrupt");
    wakeup_interrupt.store(false);
  }
  return WaitWhileRunning(in_wakeup_pipe, sleep_interrupt);
}

bool SleepManager::WakeUpInterrupt()
{
  if (wakeup_interrupt.load()) {
    RCLCPP_INFO(
      get_logger(),
      "(WakeUpInterrupt)the atomicity of the system is compromised, return false directly");
    return false;
  }
  const bool sleep_waiting = sleep_interrupt.load();
  wakeup_interrupt.store(true);
  if (sleep_waiting) {
    RCLCPP_INFO(get_logger(), "try to interrupt sleep_interrupt");
    sleep_interrupt.store(false);
  }
  return WaitWhileRunning(in_sleep_pipe, wakeup_interrupt);
}

bool SleepManager::WaitWhileRunning(
  const std::atomic<bool> & other_pipe, const std::atomic<bool> & own_interrupt)
{
  while (other_pipe.load()) {
    if (!own_interrupt.load()) {
      return false;
    }
    // Gives up at shutdown: the sequence it waits for may never be resumed then.
    if (!rclcpp::sleep_for(kPollPeriod)) {
      return false;
    }
  }
  return own_interrupt.load();
}

bool SleepManager::ClaimSequence()
{
  bool expected = false;
  return sequence_claimed.compare_exchange_strong(expected, true);
}

void SleepManager::ReleaseSequence() { sequence_claimed.store(false); }

bool SleepManager::RunRequestedTransition(uint8_t transition)
{
  ScopeExit release([this] { ReleaseSequence(); });

  if (state_machine->TriggerTransition(transition)) {
    return true;
  }
  resync_transition.store(transition);
  RCLCPP_INFO(
    get_logger(), "change timer's target transition: %s",
    resync_transition.load() == kTransitionAwake ? "transition_awake" : "transition_sleep");
  state_machine->TriggerTransition(kTransitionSyncFailed);
  return false;
}

SleepManager::CallbackReturn SleepManager::ErrFailedCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_WARN(get_logger(), "ErrFailedCallBack. %s", state.label);
  if (resync_timer && resync_timer->is_canceled()) {
    resync_timer->reset();
  }
  return CallbackReturn::SUCCESS;
}

void SleepManager::TimerCallBack()
{
  // A tick never joins a sequence that is executing; a suspended one is not executing.
  if (!ClaimSequence()) {
    return;
  }
  ScopeExit release([this] { ReleaseSequence(); });

  if (state_machine->current_state.load()->id > 1) {
    return;
  }
  const uint8_t transition = resync_transition.load();
  RCLCPP_INFO(get_logger(), "timer syncing, transition:%d", transition);
  if (state_machine->TriggerTransition(transition)) {
    RCLCPP_INFO(get_logger(), "timer cancel");
    resync_timer->cancel();
  }
}

}  // namespace sleep_manage
