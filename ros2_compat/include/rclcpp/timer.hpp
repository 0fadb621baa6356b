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
#ifndef RCLCPP__TIMER_HPP_
#define RCLCPP__TIMER_HPP_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "rclcpp/clock.hpp"
#include "rclcpp/context.hpp"

namespace rclcpp
{

class TimerBase
{
public:
  using SharedPtr = std::shared_ptr<TimerBase>;

  TimerBase(
    Clock::SharedPtr clock, std::chrono::nanoseconds period, rclcpp::Context::SharedPtr context);
  virtual ~TimerBase() = default;

  void cancel();
  bool is_canceled();
  /// Restart the period from now and re-arm a cancelled timer.
  void reset();
  /// Claim the timer for execution; false if it is cancelled.
  bool call();
  virtual void execute_callback() = 0;
  std::chrono::nanoseconds time_until_trigger();
  bool is_ready();
  bool is_steady() { return true; }
  Clock::SharedPtr get_clock() { return clock_; }

  // Stand-in internals used by nodes and executors.
  void set_on_change(std::function<void()> on_change);
  /// Steady-clock deadline of the next expiry; INT64_MAX while cancelled.
  int64_t next_deadline_ns();
  std::atomic_bool & in_flight() { return in_flight_; }

protected:
  Clock::SharedPtr clock_;
  int64_t period_ns_;
  rclcpp::Context::SharedPtr context_;

private:
  std::mutex mutex_;
  int64_t next_ns_;
  bool canceled_ = false;
  std::atomic_bool in_flight_{false};
  std::function<void()> on_change_;
};

template <typename FunctorT>
class GenericTimer : public TimerBase
{
public:
  GenericTimer(
    Clock::SharedPtr clock, std::chrono::nanoseconds period, FunctorT && callback,
    rclcpp::Context::SharedPtr context)
  : TimerBase(clock, period, context), callback_(std::forward<FunctorT>(callback))
  {
  }

  void execute_callback() override
  {
    if constexpr (std::is_invocable_v<FunctorT &, TimerBase &>) {
      callback_(*this);
    } else {
      callback_();
    }
  }

private:
  FunctorT callback_;
};

template <typename FunctorT>
class WallTimer : public GenericTimer<FunctorT>
{
public:
  using SharedPtr = std::shared_ptr<WallTimer>;

  WallTimer(
    std::chrono::nanoseconds period, FunctorT && callback, rclcpp::Context::SharedPtr context)
  : GenericTimer<FunctorT>(
      std::make_shared<Clock>(RCL_STEADY_TIME), period, std::forward<FunctorT>(callback), context)
  {
  }
};

}  // namespace rclcpp

#endif  // RCLCPP__TIMER_HPP_
