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

#ifndef RCLCPP__DETAIL__WAITABLE_HPP_
#define RCLCPP__DETAIL__WAITABLE_HPP_

#include <functional>
#include <string>
#include <vector>

#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/executor_hold.hpp"

namespace rclcpp
{
namespace detail
{

/// Something an executor waits on: a DDS reader whose samples become units of work.
class Waitable
{
public:
  virtual ~Waitable() = default;

  /// The reader whose data makes this waitable ready; the executor attaches a read condition.
  virtual DdsEntity get_reader() const = 0;

  /// Take every available sample and append one unit of work per sample. Thread-safe; the work
  /// runs later on an executor thread, under the callback group of this waitable.
  virtual void take_work(std::vector<std::function<void()>> & out) = 0;

  /// What the entity is, for messages: its kind and name.
  virtual std::string describe() const { return "waitable"; }

  /// The executor that waits on this entity, if any.
  HeldByExecutor & held_by_executor() { return held_; }

private:
  HeldByExecutor held_;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__WAITABLE_HPP_
