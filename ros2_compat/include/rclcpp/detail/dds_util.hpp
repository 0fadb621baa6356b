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

#ifndef RCLCPP__DETAIL__DDS_UTIL_HPP_
#define RCLCPP__DETAIL__DDS_UTIL_HPP_

#include <dds/dds.h>

#include <cstdint>
#include <string>

#include "rmw/types.h"

namespace rclcpp
{
namespace detail
{

/// Reader/writer QoS for a ROS QoS profile, mapped as rmw_cyclonedds maps it; caller deletes it.
dds_qos_t * make_endpoint_qos(const rmw_qos_profile_t & profile, const std::string & user_data);

/// The value of `key` in user data of the form "k1=v1;k2=v2;"; false when absent.
bool get_user_data_value(const dds_qos_t * qos, const std::string & key, std::string & value);

/// The whole user data of a QoS as text (empty when there is none).
std::string get_user_data(const dds_qos_t * qos);

/// Local DDS topic for a name and type; throws std::runtime_error on failure.
dds_entity_t create_topic(
  dds_entity_t participant, const dds_topic_descriptor_t * descriptor, const std::string & name);

/// "rq" + "/n/get_state" + "Request" style DDS topic name for a fully qualified service name.
std::string service_topic_name(
  const char * prefix, const std::string & service_fqn, const char * suffix,
  bool avoid_ros_namespace_conventions);

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__DDS_UTIL_HPP_
