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

#include "sleep_manager/retry_policy.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

RetryPolicy::RetryPolicy(rclcpp_lifecycle::LifecycleNode & node)
: node_(node), transition_(kTransitionAwake)
{
}

void RetryPolicy::Start(int period_s, std::function<void()> tick)
{
  Start(period_s, std::chrono::seconds(period_s), std::move(tick));
}

void RetryPolicy::Start(int period_s, std::chrono::nanoseconds period, std::function<void()> tick)
{
  period_s_ = period_s;
  timer_ = node_.create_wall_timer(period, std::move(tick));
}

void RetryPolicy::HandOver(uint8_t transition)
{
  transition_.store(transition);
  RCLCPP_INFO(
    node_.get_logger(), "change timer's target transition: %s",
    transition_.load() == kTransitionAwake ? kWakeUpTexts.timer_target : kSleepTexts.timer_target);
}

void RetryPolicy::Rearm()
{
  if (timer_ && timer_->is_canceled()) {
    timer_->reset();
  }
}

void RetryPolicy::Succeeded()
{
  RCLCPP_INFO(node_.get_logger(), "timer cancel");
  timer_->cancel();
}

void RetryPolicy::Disarm()
{
  if (timer_) {
    timer_->cancel();
    timer_.reset();
  }
}

std::string RetryPolicy::NextRetryText() const
{
  if (!timer_ || timer_->is_canceled()) {
    return "none";
  }
  const auto due =
    std::chrono::duration_cast<std::chrono::milliseconds>(timer_->time_until_trigger());
  char text[64];
  std::snprintf(
    text, sizeof(text), "in %.1f s (transition %u)", std::max<int64_t>(0, due.count()) / 1000.0,
    static_cast<unsigned>(transition_.load()));
  return text;
}

void SleepManager::HandRetryToTimer(uint8_t transition)
{
  retry.HandOver(transition);
  state_machine->TriggerTransition(kTransitionSyncFailed);
}

SleepManager::CallbackReturn SleepManager::ErrFailedCallBack(const rcl_lifecycle_state_s & state)
{
  RCLCPP_WARN(get_logger(), "ErrFailedCallBack. %s", state.label);
  retry.Rearm();
  return CallbackReturn::SUCCESS;
}

void SleepManager::TimerCallBack()
{
  // A tick never joins a sequence that is executing; a suspended one is not executing.
  if (!arbiter.Claim()) {
    return;
  }
  ScopeExit release([this] { arbiter.Release(); });

  const uint8_t state = state_machine->current_state.load()->id;
  if (state != kStateUnsync && state != kStateSyncFailed) {
    return;
  }
  const uint8_t transition = retry.Target();
  RCLCPP_INFO(get_logger(), "timer syncing, transition:%d", transition);
  if (state_machine->TriggerTransition(transition)) {
    retry.Succeeded();
  }
}

}  // namespace sleep_manage
