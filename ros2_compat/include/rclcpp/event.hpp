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

#ifndef RCLCPP__EVENT_HPP_
#define RCLCPP__EVENT_HPP_

#include <atomic>

#include "rclcpp/macros.hpp"

namespace rclcpp
{

/// A flag that something happened, as the node's graph sets it on every change.
class Event
{
public:
  RCLCPP_SMART_PTR_DEFINITIONS(Event)

  Event() : state_(false) {}

  RCLCPP_DISABLE_COPY(Event)

  /// Sets the flag; returns what it was.
  bool set() { return state_.exchange(true); }

  bool check() { return state_.load(); }

  /// Clears the flag; returns what it was.
  bool check_and_clear() { return state_.exchange(false); }

private:
  std::atomic_bool state_;
};

}  // namespace rclcpp

#endif  // RCLCPP__EVENT_HPP_
