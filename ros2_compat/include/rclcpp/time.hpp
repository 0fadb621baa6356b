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
#ifndef RCLCPP__TIME_HPP_
#define RCLCPP__TIME_HPP_

#include <cstdint>
#include <stdexcept>
#include <string>

#include "builtin_interfaces/msg/time.hpp"
#include "rcl/time.h"
#include "rclcpp/duration.hpp"

namespace rclcpp
{

class Time
{
public:
  Time(int32_t seconds, uint32_t nanoseconds, rcl_clock_type_t clock_type = RCL_SYSTEM_TIME)
  : ns_(static_cast<int64_t>(seconds) * 1000000000LL + nanoseconds), type_(clock_type)
  {
    if (seconds < 0) {
      throw std::runtime_error("cannot store a negative time point in rclcpp::Time");
    }
  }
  explicit Time(int64_t nanoseconds = 0, rcl_clock_type_t clock_type = RCL_SYSTEM_TIME)
  : ns_(nanoseconds), type_(clock_type)
  {
  }
  Time(const Time &) = default;
  Time & operator=(const Time &) = default;

  operator builtin_interfaces::msg::Time() const
  {
    builtin_interfaces::msg::Time msg;
    msg.sec = static_cast<int32_t>(ns_ / 1000000000LL);
    int64_t rest = ns_ % 1000000000LL;
    if (rest < 0) {
      rest += 1000000000LL;
      --msg.sec;
    }
    msg.nanosec = static_cast<uint32_t>(rest);
    return msg;
  }

  rcl_time_point_value_t nanoseconds() const { return ns_; }
  double seconds() const { return static_cast<double>(ns_) * 1e-9; }
  rcl_clock_type_t get_clock_type() const { return type_; }

  Duration operator-(const Time & rhs) const
  {
    check(rhs, "subtract");
    return Duration::from_nanoseconds(ns_ - rhs.ns_);
  }
  Time operator+(const Duration & rhs) const { return Time(ns_ + rhs.nanoseconds(), type_); }
  Time operator-(const Duration & rhs) const { return Time(ns_ - rhs.nanoseconds(), type_); }
  bool operator==(const Time & rhs) const
  {
    check(rhs, "compare");
    return ns_ == rhs.ns_;
  }
  bool operator!=(const Time & rhs) const { return !(*this == rhs); }
  bool operator<(const Time & rhs) const
  {
    check(rhs, "compare");
    return ns_ < rhs.ns_;
  }
  bool operator<=(const Time & rhs) const
  {
    check(rhs, "compare");
    return ns_ <= rhs.ns_;
  }
  bool operator>(const Time & rhs) const
  {
    check(rhs, "compare");
    return ns_ > rhs.ns_;
  }
  bool operator>=(const Time & rhs) const
  {
    check(rhs, "compare");
    return ns_ >= rhs.ns_;
  }

  static Time max() { return Time(INT32_MAX, 999999999); }

private:
  void check(const Time & rhs, const char * what) const
  {
    if (type_ != rhs.type_) {
      throw std::runtime_error(
        std::string("can't ") + what + " times with different time sources [" +
        std::to_string(type_) + " != " + std::to_string(rhs.type_) + "]");
    }
  }
  int64_t ns_;
  rcl_clock_type_t type_;
};

}  // namespace rclcpp

#endif  // RCLCPP__TIME_HPP_
