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
#ifndef RCLCPP__CALLBACK_GROUP_HPP_
#define RCLCPP__CALLBACK_GROUP_HPP_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rclcpp/detail/waitable.hpp"

namespace rclcpp
{

class TimerBase;

enum class CallbackGroupType
{
  MutuallyExclusive,
  Reentrant
};

class CallbackGroup
{
public:
  using SharedPtr = std::shared_ptr<CallbackGroup>;
  using WeakPtr = std::weak_ptr<CallbackGroup>;

  explicit CallbackGroup(
    CallbackGroupType group_type, bool automatically_add_to_executor_with_node = true);

  CallbackGroupType type() const;
  bool automatically_add_to_executor_with_node() const;
  std::atomic_bool & get_associated_with_executor_atomic();
  /// False while a callback of a mutually exclusive group runs.
  std::atomic_bool & can_be_taken_from();

  // Used by nodes and executors; not part of the public ROS 2 API.
  void add_waitable(const std::shared_ptr<detail::Waitable> & waitable);
  void add_timer(const std::shared_ptr<TimerBase> & timer);
  void collect(
    std::vector<std::shared_ptr<detail::Waitable>> & waitables,
    std::vector<std::shared_ptr<TimerBase>> & timers);
  /// The executor that waits on this group, if any.
  detail::HeldByExecutor & held_by_executor() { return held_; }

private:
  CallbackGroupType type_;
  bool auto_add_;
  std::atomic_bool associated_{false};
  std::atomic_bool can_be_taken_from_{true};
  std::mutex mutex_;
  std::vector<std::weak_ptr<detail::Waitable>> waitables_;
  std::vector<std::weak_ptr<TimerBase>> timers_;
  // Declared last: destroyed first, so its check runs while the group is still intact.
  detail::HeldByExecutor held_;
};

}  // namespace rclcpp

#endif  // RCLCPP__CALLBACK_GROUP_HPP_
