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
#ifndef RCLCPP__DURATION_HPP_
#define RCLCPP__DURATION_HPP_

#include <chrono>
#include <cstdint>

#include "rcl/time.h"

namespace rclcpp
{

class Duration
{
public:
  Duration(int32_t seconds, uint32_t nanoseconds)
  : ns_(static_cast<int64_t>(seconds) * 1000000000LL + static_cast<int64_t>(nanoseconds))
  {
  }
  explicit Duration(std::chrono::nanoseconds nanoseconds) : ns_(nanoseconds.count()) {}
  template <class Rep, class Period>
  // NOLINTNEXTLINE(runtime/explicit): implicit as in rclcpp
  Duration(const std::chrono::duration<Rep, Period> & duration)
  : Duration(std::chrono::duration_cast<std::chrono::nanoseconds>(duration))
  {
  }
  explicit Duration(const rcl_duration_t & duration) : ns_(duration.nanoseconds) {}
  Duration(const Duration &) = default;
  Duration & operator=(const Duration &) = default;

  bool operator==(const Duration & rhs) const { return ns_ == rhs.ns_; }
  bool operator!=(const Duration & rhs) const { return ns_ != rhs.ns_; }
  bool operator<(const Duration & rhs) const { return ns_ < rhs.ns_; }
  bool operator<=(const Duration & rhs) const { return ns_ <= rhs.ns_; }
  bool operator>(const Duration & rhs) const { return ns_ > rhs.ns_; }
  bool operator>=(const Duration & rhs) const { return ns_ >= rhs.ns_; }
  Duration operator+(const Duration & rhs) const { return from_nanoseconds(ns_ + rhs.ns_); }
  Duration operator-(const Duration & rhs) const { return from_nanoseconds(ns_ - rhs.ns_); }
  Duration operator*(double scale) const
  {
    return from_nanoseconds(static_cast<int64_t>(static_cast<double>(ns_) * scale));
  }

  rcl_duration_value_t nanoseconds() const { return ns_; }
  double seconds() const { return static_cast<double>(ns_) * 1e-9; }
  template <class DurationT>
  DurationT to_chrono() const
  {
    return std::chrono::duration_cast<DurationT>(std::chrono::nanoseconds(ns_));
  }

  static Duration max() { return Duration(INT32_MAX, 999999999); }
  static Duration from_seconds(double seconds)
  {
    return from_nanoseconds(static_cast<int64_t>(seconds * 1e9));
  }
  static Duration from_nanoseconds(rcl_duration_value_t nanoseconds)
  {
    return Duration(std::chrono::nanoseconds(nanoseconds));
  }

private:
  Duration() = default;  // private in Humble too
  int64_t ns_ = 0;
};

}  // namespace rclcpp

#endif  // RCLCPP__DURATION_HPP_
