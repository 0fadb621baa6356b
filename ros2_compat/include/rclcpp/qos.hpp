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

#ifndef RCLCPP__QOS_HPP_
#define RCLCPP__QOS_HPP_

#include <cstddef>

#include "rmw/qos_profiles.h"
#include "rmw/types.h"

namespace rclcpp
{

/// A topic QoS: rmw_qos_profile_default with the given history depth, then adjusted.
class QoS
{
public:
  QoS(size_t history_depth)  // NOLINT(runtime/explicit): implicit, as in rclcpp
  : profile_(rmw_qos_profile_default)
  {
    keep_last(history_depth);
  }

  QoS & keep_last(size_t depth)
  {
    profile_.history = RMW_QOS_POLICY_HISTORY_KEEP_LAST;
    profile_.depth = depth;
    return *this;
  }
  QoS & reliable()
  {
    profile_.reliability = RMW_QOS_POLICY_RELIABILITY_RELIABLE;
    return *this;
  }
  QoS & transient_local()
  {
    profile_.durability = RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL;
    return *this;
  }
  QoS & durability_volatile()
  {
    profile_.durability = RMW_QOS_POLICY_DURABILITY_VOLATILE;
    return *this;
  }
  QoS & lifespan(rmw_time_t span)
  {
    profile_.lifespan = span;
    return *this;
  }

  const rmw_qos_profile_t & get_rmw_qos_profile() const { return profile_; }

private:
  rmw_qos_profile_t profile_;
};

}  // namespace rclcpp

#endif  // RCLCPP__QOS_HPP_
