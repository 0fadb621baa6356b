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

#include <stdexcept>
#include <string>
#include <utility>

#include "rclcpp_lifecycle/state.hpp"
#include "rclcpp_lifecycle/transition.hpp"

namespace rclcpp_lifecycle
{

State::State(rcutils_allocator_t allocator) : State(0, "unknown", allocator) {}

State::State(uint8_t id, const std::string & label, rcutils_allocator_t) : id_(id), label_(label)
{
  if (label_.empty()) {
    throw std::runtime_error("Lifecycle State cannot have an empty label.");
  }
}

State::State(const rcl_lifecycle_state_t * rcl_lifecycle_state_handle, rcutils_allocator_t) : id_(0)
{
  if (rcl_lifecycle_state_handle == nullptr) {
    throw std::runtime_error("rcl_lifecycle_state_handle is null");
  }
  id_ = rcl_lifecycle_state_handle->id;
  label_ = rcl_lifecycle_state_handle->label ? rcl_lifecycle_state_handle->label : "";
}

uint8_t State::id() const { return id_; }

std::string State::label() const { return label_; }

Transition::Transition(uint8_t id, const std::string & label, rcutils_allocator_t)
: id_(id), label_(label)
{
}

Transition::Transition(
  uint8_t id, const std::string & label, State && start, State && goal, rcutils_allocator_t)
: id_(id), label_(label), start_(std::move(start)), goal_(std::move(goal))
{
}

Transition::Transition(
  const rcl_lifecycle_transition_t * rcl_lifecycle_transition_handle, rcutils_allocator_t)
: id_(0)
{
  if (rcl_lifecycle_transition_handle == nullptr) {
    throw std::runtime_error("rcl_lifecycle_transition_handle is null");
  }
  // rcl keeps the id as unsigned int; every id of the state machine fits a uint8_t.
  id_ = static_cast<uint8_t>(rcl_lifecycle_transition_handle->id);
  label_ = rcl_lifecycle_transition_handle->label ? rcl_lifecycle_transition_handle->label : "";
  if (rcl_lifecycle_transition_handle->start) {
    start_ = State(rcl_lifecycle_transition_handle->start);
  }
  if (rcl_lifecycle_transition_handle->goal) {
    goal_ = State(rcl_lifecycle_transition_handle->goal);
  }
}

uint8_t Transition::id() const { return id_; }

std::string Transition::label() const { return label_; }

State Transition::start_state() const { return start_; }

State Transition::goal_state() const { return goal_; }

}  // namespace rclcpp_lifecycle
