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

#include <rcutils/strdup.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "lifecycle_msgs/msg/state.hpp"
#include "rclcpp_lifecycle/state.hpp"
#include "rclcpp_lifecycle/transition.hpp"

namespace rclcpp_lifecycle
{

namespace
{

// Wraps raw lifecycle state and transition structs in C++ objects that either own a deep copy or
// borrow a pointer, with a flag recording which. Objects built from an id and label allocate their
// struct and label through the stored allocator, and resetting gives that memory back through the
// same one. Objects built from an existing handle share it, so the handle must outlive them and
// their copies. Copying keeps the mode: owned data is duplicated, borrowed pointers are shared.
// States guard their fields with a mutex; transitions have no lock, so callers must serialise
// access to them.
void free_state(rcl_lifecycle_state_t * state, rcutils_allocator_t & allocator) noexcept
{
  if (state == nullptr) {
    return;
  }
  allocator.deallocate(const_cast<char *>(state->label), allocator.state);
  allocator.deallocate(state, allocator.state);
}

// Returns a state that the caller must release with free_state and the same allocator. The label
// is duplicated, so the caller's string may go away afterwards.
rcl_lifecycle_state_t * new_state(uint8_t id, const char * label, rcutils_allocator_t & allocator)
{
  auto * state = static_cast<rcl_lifecycle_state_t *>(
    allocator.allocate(sizeof(rcl_lifecycle_state_t), allocator.state));
  if (state == nullptr) {
    throw std::runtime_error("failed to allocate memory for rcl_lifecycle_state_t");
  }
  *state = rcl_lifecycle_state_t{nullptr, id, nullptr, 0};
  state->label = rcutils_strdup(label, allocator);
  // The struct is already allocated here, so it has to be freed before throwing or it would leak.
  if (state->label == nullptr) {
    free_state(state, allocator);
    throw std::runtime_error("failed to duplicate label for rcl_lifecycle_state_t");
  }
  return state;
}

// Start and goal begin as null, which reset() accepts because free_state ignores a null state. A
// transition without states can therefore be destroyed normally.
rcl_lifecycle_transition_t * new_transition(
  unsigned int id, const char * label, rcutils_allocator_t & allocator)
{
  auto * transition = static_cast<rcl_lifecycle_transition_t *>(
    allocator.allocate(sizeof(rcl_lifecycle_transition_t), allocator.state));
  if (transition == nullptr) {
    throw std::runtime_error("failed to allocate memory for rcl_lifecycle_transition_t");
  }
  *transition = rcl_lifecycle_transition_t{nullptr, id, nullptr, nullptr};
  transition->label = rcutils_strdup(label, allocator);
  if (transition->label == nullptr) {
    allocator.deallocate(transition, allocator.state);
    throw std::runtime_error("failed to duplicate label for rcl_lifecycle_transition_t");
  }
  return transition;
}

}  // namespace

State::State(rcutils_allocator_t allocator)
: State(lifecycle_msgs::msg::State::PRIMARY_STATE_UNKNOWN, "unknown", allocator)
{
}

// The empty label is rejected before anything is allocated, so that throw has nothing to clean up.
State::State(uint8_t id, const std::string & label, rcutils_allocator_t allocator)
: allocator_(allocator), owns_rcl_state_handle_(true), state_handle_(nullptr)
{
  if (label.empty()) {
    throw std::runtime_error("Lifecycle State cannot have an empty label.");
  }
  state_handle_ = new_state(id, label.c_str(), allocator_);
}

State::State(
  const rcl_lifecycle_state_t * rcl_lifecycle_state_handle, rcutils_allocator_t allocator)
: allocator_(allocator), owns_rcl_state_handle_(false), state_handle_(nullptr)
{
  if (rcl_lifecycle_state_handle == nullptr) {
    throw std::runtime_error("rcl_lifecycle_state_handle is null");
  }
  // The const_cast only lets borrowed and owned handles share one member. With the ownership flag
  // false, release_handle() drops this pointer without freeing it.
  state_handle_ = const_cast<rcl_lifecycle_state_t *>(rcl_lifecycle_state_handle);
}

// Starts as a borrower with a null handle, so the release_handle() inside the assignment finds
// nothing to free.
State::State(const State & rhs)
: allocator_(rhs.allocator_), owns_rcl_state_handle_(false), state_handle_(nullptr)
{
  *this = rhs;
}

State::~State() { reset(); }

State & State::operator=(const State & rhs)
{
  // Beyond saving work, this keeps the steps below from releasing the handle that they have just
  // read from the same object.
  if (this == &rhs) {
    return *this;
  }
  // Read rhs under its lock, then replace this one under its own: never both locks at once.
  rcutils_allocator_t allocator;
  bool owns = false;
  rcl_lifecycle_state_t * handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(rhs.mutex_);
    allocator = rhs.allocator_;
    owns = rhs.owns_rcl_state_handle_;
    handle = rhs.state_handle_;
    // An owned handle is duplicated while rhs is still locked, so another thread cannot reset rhs
    // and free the label during the copy. If the allocation throws, this object still holds its
    // old state.
    if (owns && handle != nullptr) {
      handle = new_state(handle->id, handle->label, allocator);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Must run before the next two assignments: the old handle has to be released according to the
  // old ownership flag and through the old allocator.
  release_handle();
  allocator_ = allocator;
  owns_rcl_state_handle_ = owns;
  state_handle_ = handle;
  return *this;
}

uint8_t State::id() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_handle_ == nullptr) {
    throw std::runtime_error("Error in state! Internal state_handle is NULL.");
  }
  return static_cast<uint8_t>(state_handle_->id);
}

// Returns a string built while the lock is held, so the caller's copy stays valid after a later
// reset(). Throws once the handle has been dropped.
std::string State::label() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_handle_ == nullptr) {
    throw std::runtime_error("Error in state! Internal state_handle is NULL.");
  }
  return state_handle_->label;
}

void State::reset() noexcept
{
  std::lock_guard<std::mutex> lock(mutex_);
  release_handle();
}

// Expects mutex_ to be held already, as reset() and operator= do. Taking it here would lock a
// std::mutex twice from one thread.
void State::release_handle() noexcept
{
  if (owns_rcl_state_handle_) {
    free_state(state_handle_, allocator_);
  }
  state_handle_ = nullptr;
}

Transition::Transition(uint8_t id, const std::string & label, rcutils_allocator_t allocator)
: allocator_(allocator), owns_rcl_transition_handle_(true), transition_handle_(nullptr)
{
  transition_handle_ = new_transition(id, label.c_str(), allocator_);
}

// Copies both states instead of moving from them. The delegated constructor has finished by the
// time the body runs, so if an allocation here throws, the destructor still runs and frees the
// label and whatever state was already set.
Transition::Transition(
  uint8_t id, const std::string & label, State && start, State && goal,
  rcutils_allocator_t allocator)
: Transition(id, label, allocator)
{
  transition_handle_->start = new_state(start.id(), start.label().c_str(), allocator_);
  transition_handle_->goal = new_state(goal.id(), goal.label().c_str(), allocator_);
}

Transition::Transition(
  const rcl_lifecycle_transition_t * rcl_lifecycle_transition_handle, rcutils_allocator_t allocator)
: allocator_(allocator), owns_rcl_transition_handle_(false), transition_handle_(nullptr)
{
  if (rcl_lifecycle_transition_handle == nullptr) {
    throw std::runtime_error("rcl_lifecycle_transition_handle is null");
  }
  transition_handle_ = const_cast<rcl_lifecycle_transition_t *>(rcl_lifecycle_transition_handle);
}

Transition::Transition(const Transition & rhs)
: allocator_(rhs.allocator_), owns_rcl_transition_handle_(false), transition_handle_(nullptr)
{
  *this = rhs;
}

Transition::~Transition() { reset(); }

Transition & Transition::operator=(const Transition & rhs)
{
  if (this == &rhs) {
    return *this;
  }
  // Comes first because it needs the old allocator and ownership flag to free the old handle.
  // Unlike the State assignment, a later allocation failure leaves this object without its former
  // contents.
  reset();
  allocator_ = rhs.allocator_;
  owns_rcl_transition_handle_ = rhs.owns_rcl_transition_handle_;
  // A borrowed handle is shared as it is, so the copy depends on the same outside owner as rhs.
  if (!owns_rcl_transition_handle_) {
    transition_handle_ = rhs.transition_handle_;
    return *this;
  }
  const rcl_lifecycle_transition_t * source = rhs.transition_handle_;
  transition_handle_ = new_transition(source->id, source->label, allocator_);
  // Only the states the source has: one made from an id alone has none.
  if (source->start != nullptr) {
    transition_handle_->start = new_state(source->start->id, source->start->label, allocator_);
  }
  if (source->goal != nullptr) {
    transition_handle_->goal = new_state(source->goal->id, source->goal->label, allocator_);
  }
  return *this;
}

uint8_t Transition::id() const
{
  if (transition_handle_ == nullptr) {
    throw std::runtime_error("internal transition_handle is null");
  }
  // rcl keeps the id as unsigned int; every id of the state machine fits a uint8_t.
  return static_cast<uint8_t>(transition_handle_->id);
}

std::string Transition::label() const
{
  if (transition_handle_ == nullptr) {
    throw std::runtime_error("internal transition_handle is null");
  }
  return transition_handle_->label;
}

// The returned State borrows the struct inside this transition. It must not be used after the
// transition is reset, reassigned or destroyed, and copying that State does not detach it.
State Transition::start_state() const
{
  if (transition_handle_ == nullptr) {
    throw std::runtime_error("internal transition_handle is null");
  }
  // Throws when there is no start state.
  return State(transition_handle_->start, allocator_);
}

State Transition::goal_state() const
{
  if (transition_handle_ == nullptr) {
    throw std::runtime_error("internal transition_handle is null");
  }
  return State(transition_handle_->goal, allocator_);
}

// The nested states and the label are freed before the struct that holds their pointers. Setting
// the handle to null makes a second call harmless, such as the destructor running after an
// explicit reset, even though the ownership flag stays set.
void Transition::reset() noexcept
{
  if (owns_rcl_transition_handle_ && transition_handle_ != nullptr) {
    free_state(transition_handle_->start, allocator_);
    free_state(transition_handle_->goal, allocator_);
    allocator_.deallocate(const_cast<char *>(transition_handle_->label), allocator_.state);
    allocator_.deallocate(transition_handle_, allocator_.state);
  }
  transition_handle_ = nullptr;
}

}  // namespace rclcpp_lifecycle
