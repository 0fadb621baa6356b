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

#ifndef RCLCPP__DETAIL__EXECUTOR_HOLD_HPP_
#define RCLCPP__DETAIL__EXECUTOR_HOLD_HPP_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace rclcpp
{

class Context;

namespace detail
{

/// What an executor shares with the entities it has taken into its wait set.
struct ExecutorHold
{
  /// Spin calls of the executor that have not returned yet.
  std::atomic<int> spins{0};
  std::weak_ptr<rclcpp::Context> context;
};

/// Carried by callback groups, clients and services. Real rclcpp keeps raw pointers to what it
/// waits on, so destroying an entity while a spinning executor holds it can end the process
/// there; the stand-in makes that end certain, with a message that names the entity.
class HeldByExecutor
{
public:
  HeldByExecutor() = default;
  ~HeldByExecutor() { check_release(); }

  HeldByExecutor(const HeldByExecutor &) = delete;
  HeldByExecutor & operator=(const HeldByExecutor &) = delete;

  bool is_held_by(const ExecutorHold * by) const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return by_.lock().get() == by;
  }

  void hold(const std::shared_ptr<ExecutorHold> & by, std::string what)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    by_ = by;
    what_ = std::move(what);
  }

  /// Forgets the executor `by` (the entity left it); another executor's hold stays.
  void release(const ExecutorHold * by)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (by_.lock().get() == by) {
      by_.reset();
    }
  }

  /// Aborts the process when a spinning executor still holds the entity. Quiet once the
  /// executor stopped, left the entity or is gone, and while its context shuts down.
  void check_release() noexcept;

private:
  mutable std::mutex mutex_;
  std::weak_ptr<ExecutorHold> by_;
  std::string what_;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__EXECUTOR_HOLD_HPP_
