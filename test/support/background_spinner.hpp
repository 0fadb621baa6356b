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

#ifndef SUPPORT__BACKGROUND_SPINNER_HPP_
#define SUPPORT__BACKGROUND_SPINNER_HPP_

#include <atomic>
#include <chrono>
#include <thread>

#include "rclcpp/rclcpp.hpp"

namespace test_support
{

/// Spins an executor on a thread of its own until stopped. Make what it spins before it and
/// destroy that only after Stop (or after the spinner): real rclcpp serves a callback group
/// made during the spinning only once the executor happens to wake, and may crash when a group
/// it waits on is destroyed.
class BackgroundSpinner
{
public:
  explicit BackgroundSpinner(rclcpp::Executor & executor)
  : executor_(executor), thread_([this] {
    executor_.spin();
    done_ = true;
  })
  {
  }

  ~BackgroundSpinner() { Stop(); }

  BackgroundSpinner(const BackgroundSpinner &) = delete;
  BackgroundSpinner & operator=(const BackgroundSpinner &) = delete;

  /// A cancel that comes before spin() has started is lost, so it is repeated until spin ends.
  void Stop()
  {
    while (!done_.load()) {
      executor_.cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread_.joinable()) {
      thread_.join();
    }
  }

private:
  rclcpp::Executor & executor_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace test_support

#endif  // SUPPORT__BACKGROUND_SPINNER_HPP_
