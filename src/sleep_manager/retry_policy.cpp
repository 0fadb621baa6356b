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

// The re-sync timer: it retries a failed wake-up or sleep (or the first wake-up after start-up)
// once per period until it succeeds. This file is the only one that sets its target, arms it or
// cancels it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

void SleepManager::HandRetryToTimer(uint8_t transition)
{
  resync_transition.store(transition);
  RCLCPP_INFO(
    get_logger(), "change timer's target transition: %s",
    resync_transition.load() == kTransitionAwake ? kWakeUpTexts.timer_target
                                                 : kSleepTexts.timer_target);
  state_machine->TriggerTransition(kTransitionSyncFailed);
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

  const uint8_t state = state_machine->current_state.load()->id;
  if (state != kStateUnsync && state != kStateSyncFailed) {
    return;
  }
  const uint8_t transition = resync_transition.load();
  RCLCPP_INFO(get_logger(), "timer syncing, transition:%d", transition);
  if (state_machine->TriggerTransition(transition)) {
    RCLCPP_INFO(get_logger(), "timer cancel");
    resync_timer->cancel();
  }
}

std::string SleepManager::NextRetryText() const
{
  if (!resync_timer || resync_timer->is_canceled()) {
    return "none";
  }
  const auto due =
    std::chrono::duration_cast<std::chrono::milliseconds>(resync_timer->time_until_trigger());
  char text[64];
  std::snprintf(
    text, sizeof(text), "in %.1f s (transition %u)", std::max<int64_t>(0, due.count()) / 1000.0,
    static_cast<unsigned>(resync_transition.load()));
  return text;
}

}  // namespace sleep_manage
