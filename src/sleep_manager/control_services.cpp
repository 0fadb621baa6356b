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

// The lifecycle services the manager serves from its own machine; RequestArbiter decides
// between the requests.

#include <memory>
#include <string>

#include "lifecycle_msgs/msg/transition_description.hpp"
#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

// Longer labels are cut in the log; no transition label comes near it.
constexpr size_t kLoggedLabelLength = 64;

void Describe(
  const rcl_lifecycle_transition_s & transition, lifecycle_msgs::msg::TransitionDescription & out)
{
  out.transition.id = static_cast<uint8_t>(transition.id);
  out.transition.label = transition.label;
  out.start_state.id = transition.start->id;
  out.start_state.label = transition.start->label;
  out.goal_state.id = transition.goal->id;
  out.goal_state.label = transition.goal->label;
}

// A caller's text as one log line: control characters would let it forge lines of its own.
std::string Printable(const std::string & text)
{
  std::string out;
  for (const char c : text.substr(0, kLoggedLabelLength)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
  if (text.size() > kLoggedLabelLength) {
    out += "...";
  }
  return out;
}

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
    Describe(state->valid_transitions[i], response->available_transitions[i]);
  }
}

void SleepManager::GetAvailableStatesCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableStates::Request> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableStates::Response> & response)
{
  for (const rcl_lifecycle_state_s & state : state_machine->States()) {
    lifecycle_msgs::msg::State described;
    described.id = state.id;
    described.label = state.label;
    response->available_states.push_back(described);
  }
}

void SleepManager::GetTransitionGraphCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request> &,
  const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response> & response)
{
  const auto & transitions = state_machine->Transitions();
  response->available_transitions.resize(transitions.size());
  for (size_t i = 0; i < transitions.size(); ++i) {
    Describe(transitions[i], response->available_transitions[i]);
  }
}

void SleepManager::ChangeStateCallBack(
  const std::shared_ptr<rmw_request_id_s> &,
  const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Request> & request,
  const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Response> & response)
{
  uint8_t transition = request->transition.id;
  const std::string & label = request->transition.label;
  // `ros2 service call` leaves the id 0 when only a label is given; a non-zero id keeps
  // deciding, so that a request that names both works as it always did.
  const bool by_label = transition == 0 && !label.empty();
  const rcl_lifecycle_transition_s * found =
    by_label ? SleepStateMachine::TransitionByLabel(*state_machine->current_state.load(), label)
             : nullptr;
  if (found != nullptr) {
    transition = static_cast<uint8_t>(found->id);
  }
  RCLCPP_INFO(get_logger(), "change state request arrived, target_transition: %d", transition);
  if (by_label && found == nullptr) {
    RCLCPP_ERROR(
      get_logger(),
      "ErrorCode: %d, unknown target transition label: \"%s\", should be awake: %d or sleep: %d",
      102600001, Printable(label).c_str(), kTransitionAwake, kTransitionSleep);
    response->success = false;
    return;
  }
  if (transition == kTransitionSleep || transition == kTransitionAwake) {
    // Supervision rounds give way while a request is being served.
    ++requests_waiting;
    ScopeExit served([this] { --requests_waiting; });
    const Sequence & sequence = transition == kTransitionSleep ? sleep_sequence : wakeup_sequence;
    response->success =
      arbiter.Request(sequence.way, [this, &sequence] { return TriggerOrHandToTimer(sequence); });
  } else {
    RCLCPP_ERROR(
      get_logger(),
      "ErrorCode: %d, wrong target transition_id: %d, should be awake: %d or sleep: %d", 102600001,
      transition, kTransitionAwake, kTransitionSleep);
    response->success = false;
  }
}

bool SleepManager::TriggerOrHandToTimer(const Sequence & s)
{
  if (state_machine->TriggerTransition(s.transition)) {
    return true;
  }
  HandRetryToTimer(s.transition);
  return false;
}

}  // namespace sleep_manage
