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

#ifndef SLEEP_MANAGER__RETRY_POLICY_HPP_
#define SLEEP_MANAGER__RETRY_POLICY_HPP_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

namespace sleep_manage
{

/// The re-sync timer: it retries a failed wake-up or sleep (or the first wake-up after start-up)
/// once per period until it succeeds. The only owner of its target, its period and its timer.
class RetryPolicy
{
public:
  /** @brief A policy without timer yet, whose target is "awake". */
  explicit RetryPolicy(rclcpp_lifecycle::LifecycleNode & node);

  RetryPolicy(const RetryPolicy &) = delete;
  RetryPolicy & operator=(const RetryPolicy &) = delete;

  /** @brief Creates the timer, armed, with a period of `period_s` seconds. */
  void Start(int period_s, std::function<void()> tick);

  /** @brief The same with another period than the one the logs name. */
  void Start(int period_s, std::chrono::nanoseconds period, std::function<void()> tick);

  /** @brief Makes `transition` the target of the next ticks. */
  void HandOver(uint8_t transition);

  /** @brief The transition the ticks trigger. */
  uint8_t Target() const { return transition_.load(); }

  /** @brief Arms a cancelled timer again; its next tick comes one full period later. */
  void Rearm();

  /** @brief A retry succeeded: the timer stays cancelled until Rearm. */
  void Succeeded();

  /** @brief No tick ever again, as after a failed start-up. */
  void Disarm();

  /** @brief The period the logs name, in seconds. */
  int PeriodSeconds() const { return period_s_; }

  /** @brief When the next retry comes and what it triggers, or "none". */
  std::string NextRetryText() const;

  // The manager's named views of this state.
  rclcpp::TimerBase::SharedPtr & TimerHandle() { return timer_; }
  std::atomic<uint8_t> & TargetFlag() { return transition_; }
  int & PeriodCount() { return period_s_; }

private:
  rclcpp_lifecycle::LifecycleNode & node_;
  rclcpp::TimerBase::SharedPtr timer_;
  std::atomic<uint8_t> transition_;
  int period_s_ = 0;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__RETRY_POLICY_HPP_
