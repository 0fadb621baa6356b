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

#ifndef SLEEP_MANAGER__REQUEST_ARBITER_HPP_
#define SLEEP_MANAGER__REQUEST_ARBITER_HPP_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "rclcpp/rclcpp.hpp"
#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/sequence.hpp"

namespace sleep_manage
{

/// Decides between the requests, the re-sync timer and supervision: which of them may trigger a
/// sequence, when a request for one direction stops the other direction's sequence (between two
/// stages), and when requests for the same direction refuse each other.
class RequestArbiter
{
public:
  /** @brief Arbitrates between the two sequences; logs through `logger`. */
  RequestArbiter(Sequence & wakeup, Sequence & sleep, const rclcpp::Logger & logger);

  RequestArbiter(const RequestArbiter &) = delete;
  RequestArbiter & operator=(const RequestArbiter &) = delete;

  /** @brief Serves a change_state request for `way`: stops the other direction's sequence when
   * it runs, then calls `trigger` under the claim; false when the request gave way or failed. */
  bool Request(Way way, const std::function<bool()> & trigger);

  /** @brief Only one sequence trigger at a time; a token, not a lock held while it runs. */
  bool Claim();

  /** @brief Gives back what Claim took. */
  void Release();

  /** @brief A sequence of `way` starting afresh takes its own direction's waiting interrupt;
   * true when there was one. */
  bool TakeOwnInterrupt(Way way);

  /** @brief Between two stages: whether the other direction asked the sequence of `way` to stop;
   * if so, it now must. */
  bool StopsForOpposite(Way way);

  /** @brief The sequence of `way` ends, as finished, interrupted or reset. */
  void Ended(Way way);

  /** @brief A request for `way` waits for the other direction's sequence to stop. */
  std::atomic<bool> & InterruptFlag(Way way) { return Lane(way).interrupt; }

private:
  struct Direction
  {
    Sequence & sequence;
    Direction * opposite;
    // A request of this direction waits for the other direction's sequence to stop.
    std::atomic<bool> interrupt{false};
    // The sequence saw the other direction's interrupt and ends without finishing.
    std::atomic<bool> stopping{false};
    // Counts the requests that took `interrupt`; guarded by `mutex_`.
    uint64_t interrupt_ticket = 0;
  };

  Direction & Lane(Way way) { return way == Way::kWakeUp ? wakeup_ : sleep_; }
  // Sets this direction's interrupt; `ticket` tells this request's hold of it from later ones.
  bool Interrupt(Direction & d, uint64_t & ticket);
  bool HoldsInterrupt(const Direction & d, uint64_t ticket);
  // Waits while `running`'s sequence runs; false once this request's interrupt was taken away.
  bool WaitWhileRunning(const Direction & running, const Direction & own, uint64_t ticket);
  void Log(const char * text) const;

  // Makes each decision one step: a request's tests and stores, and a sequence's look at the
  // opposite interrupt. Never held while a stage or a wait runs.
  std::mutex mutex_;
  bool claimed_ = false;
  Direction wakeup_;
  Direction sleep_;
  rclcpp::Logger logger_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__REQUEST_ARBITER_HPP_
