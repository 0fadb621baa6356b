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

#include "sleep_manager/request_arbiter.hpp"

#include <chrono>
#include <functional>
#include <mutex>

#include "sleep_manager/scope_exit.hpp"

namespace sleep_manage
{

namespace
{

constexpr std::chrono::milliseconds kPollPeriod{10};

}  // namespace

RequestArbiter::RequestArbiter(Sequence & wakeup, Sequence & sleep, const rclcpp::Logger & logger)
: wakeup_{wakeup, &sleep_}, sleep_{sleep, &wakeup_}, logger_(logger)
{
}

void RequestArbiter::Log(const char * text) const { RCLCPP_INFO(logger_, "%s", text); }

bool RequestArbiter::Request(Way way, const std::function<bool()> & trigger)
{
  Direction & d = Lane(way);
  const Direction & other = *d.opposite;
  const DirectionTexts & texts = d.sequence.texts;
  // Set once this request got through its interrupt: it then holds its direction's flag.
  bool interrupting = false;
  uint64_t ticket = 0;
  for (;;) {
    if (!interrupting) {
      if (other.sequence.Running() || other.interrupt.load()) {
        Log(texts.detect);
        if (!Interrupt(d, ticket)) {
          Log(texts.gave_up);
          return false;
        }
        if (texts.interrupt_granted != nullptr) {
          Log(texts.interrupt_granted);
        }
        interrupting = true;
      }
    } else if (!WaitWhileRunning(other, d, ticket)) {
      Log(texts.gave_up);
      return false;
    }

    bool refused = false;
    bool cleared_own = false;
    bool claimed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (d.sequence.Running() && !d.stopping.load()) {
        // That sequence will bring the clients where this request wants them.
        refused = true;
        cleared_own = d.interrupt.load();
        d.interrupt.store(false);
      } else if (!d.sequence.Running() && !other.sequence.Running() && !claimed_) {
        // While the claim is held no sequence starts or ends, so the flags stay as seen here.
        claimed_ = true;
        claimed = true;
      }
      // Otherwise this direction's sequence is ending for an interrupt that was taken away
      // since, or the other one has not started yet: this request must run once they are done.
    }
    if (refused) {
      if (cleared_own) {
        Log(texts.self);
      }
      Log(texts.already);
      return false;
    }
    if (claimed) {
      ScopeExit release([this] { Release(); });
      return trigger();
    }
    if (!rclcpp::sleep_for(kPollPeriod)) {
      return false;
    }
  }
}

bool RequestArbiter::Interrupt(Direction & d, uint64_t & ticket)
{
  Direction & other = *d.opposite;
  bool already_waiting = false;
  bool other_waiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    already_waiting = d.interrupt.load();
    if (!already_waiting) {
      other_waiting = other.interrupt.load();
      d.interrupt.store(true);
      ticket = ++d.interrupt_ticket;
      // The waiting request of the other direction gives up when it sees this.
      other.interrupt.store(false);
    }
  }
  if (already_waiting) {
    Log(d.sequence.texts.interrupt_compromised);
    return false;
  }
  if (other_waiting) {
    Log(d.sequence.texts.cancel_other);
  }
  return WaitWhileRunning(other, d, ticket);
}

bool RequestArbiter::HoldsInterrupt(const Direction & d, uint64_t ticket)
{
  // The flag alone could have been taken away and set again by a later request meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  return d.interrupt.load() && d.interrupt_ticket == ticket;
}

bool RequestArbiter::WaitWhileRunning(
  const Direction & running, const Direction & own, uint64_t ticket)
{
  while (running.sequence.Running()) {
    if (!HoldsInterrupt(own, ticket)) {
      return false;
    }
    // Gives up at shutdown: the sequence it waits for may never be resumed then.
    if (!rclcpp::sleep_for(kPollPeriod)) {
      return false;
    }
  }
  return HoldsInterrupt(own, ticket);
}

bool RequestArbiter::Claim()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (claimed_) {
    return false;
  }
  claimed_ = true;
  return true;
}

void RequestArbiter::Release()
{
  std::lock_guard<std::mutex> lock(mutex_);
  claimed_ = false;
}

bool RequestArbiter::TakeOwnInterrupt(Way way)
{
  // Under the lock, as requests set and take the flags: a look and a later clear would take
  // away an interrupt that a request set in between.
  Direction & d = Lane(way);
  std::lock_guard<std::mutex> lock(mutex_);
  return d.interrupt.exchange(false);
}

bool RequestArbiter::StopsForOpposite(Way way)
{
  // One step with the requests' decisions: a request that takes the other direction's interrupt
  // away either does so before this look, or sees this sequence stopping afterwards.
  Direction & d = Lane(way);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!d.opposite->interrupt.load()) {
    return false;
  }
  d.stopping.store(true);
  return true;
}

void RequestArbiter::Ended(Way way)
{
  Direction & d = Lane(way);
  std::lock_guard<std::mutex> lock(mutex_);
  d.stopping.store(false);
  // Last, because a request waiting for this sequence to stop goes on as soon as it sees this.
  d.sequence.Stop();
}

}  // namespace sleep_manage
