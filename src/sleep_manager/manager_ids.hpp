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

#ifndef SLEEP_MANAGER__MANAGER_IDS_HPP_
#define SLEEP_MANAGER__MANAGER_IDS_HPP_

#include <cstdint>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"

namespace sleep_manage
{

// The manager's states share the primary state ids of lifecycle_msgs, so that a client that
// reports "inactive" counts as asleep and one that reports "active" as awake.
constexpr uint8_t kStateSyncFailed = lifecycle_msgs::msg::State::PRIMARY_STATE_UNKNOWN;
constexpr uint8_t kStateUnsync = lifecycle_msgs::msg::State::PRIMARY_STATE_UNCONFIGURED;
constexpr uint8_t kStateSleep = lifecycle_msgs::msg::State::PRIMARY_STATE_INACTIVE;
constexpr uint8_t kStateWake = lifecycle_msgs::msg::State::PRIMARY_STATE_ACTIVE;

// "awake" and "sleep" are activate and deactivate, for the manager and for its clients alike.
constexpr uint8_t kTransitionAwake = lifecycle_msgs::msg::Transition::TRANSITION_ACTIVATE;
constexpr uint8_t kTransitionSleep = lifecycle_msgs::msg::Transition::TRANSITION_DEACTIVATE;
// The manager's own; lifecycle_msgs has no transition to a failed synchronisation.
constexpr uint8_t kTransitionSyncFailed = 61;

/// Which names a state id is shown with.
enum class StateNaming
{
  kManager,    // the manager's own: "sync_failed", "unsync", "sleep", "wake"; "" for other ids
  kReported,   // the same, with "unknown" for other ids, where a blank would read as missing
  kLifecycle,  // a client's own lifecycle state: "unconfigured", "inactive", "active", ...
};

/** @brief The label of a state id, in the given naming. */
inline const char * StateLabel(uint8_t id, StateNaming naming = StateNaming::kManager)
{
  using lifecycle_msgs::msg::State;
  if (naming == StateNaming::kLifecycle) {
    switch (id) {
      case State::PRIMARY_STATE_UNCONFIGURED:
        return "unconfigured";
      case State::PRIMARY_STATE_INACTIVE:
        return "inactive";
      case State::PRIMARY_STATE_ACTIVE:
        return "active";
      case State::PRIMARY_STATE_FINALIZED:
        return "finalized";
      default:
        return "in transition";
    }
  }
  switch (id) {
    case kStateSyncFailed:
      return "sync_failed";
    case kStateUnsync:
      return "unsync";
    case kStateSleep:
      return "sleep";
    case kStateWake:
      return "wake";
    default:
      return naming == StateNaming::kReported ? "unknown" : "";
  }
}

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__MANAGER_IDS_HPP_
