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

#ifndef SLEEP_MANAGER__SLEEP_STATE_MACHINE_HPP_
#define SLEEP_MANAGER__SLEEP_STATE_MACHINE_HPP_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "rcl_lifecycle/data_types.h"
#include "rclcpp_lifecycle/node_interfaces/lifecycle_node_interface.hpp"

namespace sleep_manage
{

/// The manager's own four-state machine: "unsync", "sync_failed", "wake", "sleep".
/// Its ids are the lifecycle_msgs ids, so a generic lifecycle tool can read and drive it.
class SleepStateMachine
{
public:
  using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;
  using TransitionCallback = std::function<CallbackReturn(const rcl_lifecycle_state_s &)>;
  /// Told of each transition taken: its record holds the start and the goal actually reached.
  using TransitionObserver = std::function<void(const rcl_lifecycle_transition_s &)>;

  SleepStateMachine(const SleepStateMachine &) = delete;
  SleepStateMachine & operator=(const SleepStateMachine &) = delete;

  /** @brief The process-wide machine, built on first use; throws when it cannot be built. */
  static SleepStateMachine * GetInstance();

  /** @brief Binds a callback to a transition id; the first registration for an id wins. */
  void RegisterCallback(uint8_t transition_id, const TransitionCallback & callback);

  /** @brief Runs a transition from the current state; true when its goal was reached. */
  bool TriggerTransition(uint8_t transition_id);

  /** @brief Sets who is told of every transition; set it before the first one runs. */
  void SetTransitionObserver(const TransitionObserver & observer);

  /** @brief Every state, in the order "unsync", "sync_failed", "wake", "sleep". */
  const std::array<rcl_lifecycle_state_s, 4> & States() const { return states; }

  /** @brief Every transition, grouped by start state; each state's list is a slice of it. */
  const std::array<rcl_lifecycle_transition_s, 12> & Transitions() const { return transitions; }

  /** @brief The transition labelled `label` that `state` offers, or null when it offers none. */
  static const rcl_lifecycle_transition_s * TransitionByLabel(
    const rcl_lifecycle_state_s & state, const std::string & label);

  /// The state the machine is in; it points into `states`, whose records never change.
  std::atomic<rcl_lifecycle_state_s *> current_state;

protected:
  // Protected so that tests can build machines of their own next to the process-wide one.
  SleepStateMachine();

private:
  // Reports a failed transition as the move to "sync_failed" that actually happened.
  void Notify(const rcl_lifecycle_transition_s & transition, bool reached) const;

  std::unordered_map<int32_t, TransitionCallback> transition_callbacks;
  TransitionObserver transition_observer;
  std::array<rcl_lifecycle_state_s, 4> states;
  std::array<rcl_lifecycle_transition_s, 12> transitions;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SLEEP_STATE_MACHINE_HPP_
