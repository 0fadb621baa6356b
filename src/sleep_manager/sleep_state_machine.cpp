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

#include "sleep_manager/sleep_state_machine.hpp"

#include <mutex>
#include <stdexcept>

#include "sleep_manager/manager_ids.hpp"

namespace sleep_manage
{

namespace
{

std::atomic<SleepStateMachine *> g_instance{nullptr};
std::mutex g_instance_mutex;

// Positions in `states`.
constexpr size_t kUnsync = 0;
constexpr size_t kSyncFailed = 1;
constexpr size_t kWake = 2;
constexpr size_t kSleep = 3;

}  // namespace

SleepStateMachine::SleepStateMachine() : current_state(nullptr)
{
  states[kUnsync] = {StateLabel(kStateUnsync), kStateUnsync, &transitions[0], 3};
  states[kSyncFailed] = {StateLabel(kStateSyncFailed), kStateSyncFailed, &transitions[9], 3};
  states[kWake] = {StateLabel(kStateWake), kStateWake, &transitions[6], 3};
  states[kSleep] = {StateLabel(kStateSleep), kStateSleep, &transitions[3], 3};

  rcl_lifecycle_state_s * unsync = &states[kUnsync];
  rcl_lifecycle_state_s * sync_failed = &states[kSyncFailed];
  rcl_lifecycle_state_s * wake = &states[kWake];
  rcl_lifecycle_state_s * sleep = &states[kSleep];
  transitions = {{
    {"awake", kTransitionAwake, unsync, wake},
    {"sleep", kTransitionSleep, unsync, sleep},
    {"sync_failed", kTransitionSyncFailed, unsync, sync_failed},
    // "sleep" lists its own self-transition first.
    {"sleep", kTransitionSleep, sleep, sleep},
    {"awake", kTransitionAwake, sleep, wake},
    {"sync_failed", kTransitionSyncFailed, sleep, sync_failed},
    {"awake", kTransitionAwake, wake, wake},
    {"sleep", kTransitionSleep, wake, sleep},
    {"sync_failed", kTransitionSyncFailed, wake, sync_failed},
    {"awake", kTransitionAwake, sync_failed, wake},
    {"sleep", kTransitionSleep, sync_failed, sleep},
    {"sync_failed", kTransitionSyncFailed, sync_failed, sync_failed},
  }};
  current_state.store(unsync);
}

SleepStateMachine * SleepStateMachine::GetInstance()
{
  SleepStateMachine * instance = g_instance.load(std::memory_order_acquire);
  if (instance != nullptr) {
    return instance;
  }
  {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    instance = g_instance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
      // Never freed: callbacks and services may use it until the process ends.
      instance = new SleepStateMachine();
      g_instance.store(instance, std::memory_order_release);
    }
  }
  if (instance == nullptr) {
    throw std::runtime_error("failed to init state_machine");
  }
  return instance;
}

void SleepStateMachine::RegisterCallback(uint8_t transition_id, const TransitionCallback & callback)
{
  transition_callbacks.emplace(transition_id, callback);
}

bool SleepStateMachine::TriggerTransition(uint8_t transition_id)
{
  rcl_lifecycle_state_s * state = current_state.load();
  if (
    state == nullptr || state->valid_transitions == nullptr || state->valid_transition_size == 0) {
    return false;
  }
  const rcl_lifecycle_transition_s * transition = nullptr;
  for (unsigned int i = 0; i < state->valid_transition_size; ++i) {
    if (state->valid_transitions[i].id == transition_id) {
      transition = &state->valid_transitions[i];
      break;
    }
  }
  if (transition == nullptr) {
    return false;
  }
  auto found = transition_callbacks.find(transition_id);
  if (found == transition_callbacks.end() || !found->second) {
    current_state.store(transition->goal);
    Notify(*transition, true);
    return true;
  }
  // A copy, so that the callback may run for a whole sequence without touching the map.
  TransitionCallback callback = found->second;
  if (callback(*state) == CallbackReturn::SUCCESS) {
    current_state.store(transition->goal);
    Notify(*transition, true);
    return true;
  }
  current_state.store(&states[kSyncFailed]);
  Notify(*transition, false);
  return false;
}

const rcl_lifecycle_transition_s * SleepStateMachine::TransitionByLabel(
  const rcl_lifecycle_state_s & state, const std::string & label)
{
  for (unsigned int i = 0; i < state.valid_transition_size; ++i) {
    if (label == state.valid_transitions[i].label) {
      return &state.valid_transitions[i];
    }
  }
  return nullptr;
}

void SleepStateMachine::SetTransitionObserver(const TransitionObserver & observer)
{
  transition_observer = observer;
}

void SleepStateMachine::Notify(const rcl_lifecycle_transition_s & transition, bool reached) const
{
  if (!transition_observer) {
    return;
  }
  if (reached) {
    transition_observer(transition);
    return;
  }
  const rcl_lifecycle_state_s * start = transition.start;
  for (unsigned int i = 0; i < start->valid_transition_size; ++i) {
    if (start->valid_transitions[i].id == kTransitionSyncFailed) {
      transition_observer(start->valid_transitions[i]);
      return;
    }
  }
}

}  // namespace sleep_manage
