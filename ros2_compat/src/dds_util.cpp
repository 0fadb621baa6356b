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

#include "rclcpp/detail/dds_util.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace rclcpp
{
namespace detail
{

namespace
{

bool is_unspecified(const rmw_time_t & t) { return t.sec == 0 && t.nsec == 0; }

dds_duration_t to_dds_duration(const rmw_time_t & t)
{
  // rmw's "infinite" and anything too long for 64-bit nanoseconds both mean forever.
  if (t.sec >= static_cast<uint64_t>(INT64_MAX / 1000000000LL)) {
    return DDS_INFINITY;
  }
  return static_cast<dds_duration_t>(t.sec) * 1000000000LL + static_cast<dds_duration_t>(t.nsec);
}

}  // namespace

dds_qos_t * make_endpoint_qos(const rmw_qos_profile_t & profile, const std::string & user_data)
{
  dds_qos_t * qos = dds_create_qos();
  switch (profile.history) {
    case RMW_QOS_POLICY_HISTORY_KEEP_LAST:
      dds_qset_history(
        qos, DDS_HISTORY_KEEP_LAST,
        profile.depth == RMW_QOS_POLICY_DEPTH_SYSTEM_DEFAULT
          ? 1
          : static_cast<int32_t>(profile.depth > INT32_MAX ? INT32_MAX : profile.depth));
      break;
    case RMW_QOS_POLICY_HISTORY_KEEP_ALL:
      dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, DDS_LENGTH_UNLIMITED);
      break;
    default:
      dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
      break;
  }
  switch (profile.reliability) {
    case RMW_QOS_POLICY_RELIABILITY_RELIABLE:
      dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_INFINITY);
      break;
    case RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT:
      dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
      break;
    default:
      break;
  }
  switch (profile.durability) {
    case RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL:
      dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
      break;
    case RMW_QOS_POLICY_DURABILITY_VOLATILE:
      dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
      break;
    default:
      break;
  }
  if (!is_unspecified(profile.deadline)) {
    dds_qset_deadline(qos, to_dds_duration(profile.deadline));
  }
  if (!is_unspecified(profile.lifespan)) {
    dds_qset_lifespan(qos, to_dds_duration(profile.lifespan));
  }
  dds_qset_liveliness(
    qos,
    profile.liveliness == RMW_QOS_POLICY_LIVELINESS_MANUAL_BY_TOPIC ? DDS_LIVELINESS_MANUAL_BY_TOPIC
                                                                    : DDS_LIVELINESS_AUTOMATIC,
    is_unspecified(profile.liveliness_lease_duration)
      ? DDS_INFINITY
      : to_dds_duration(profile.liveliness_lease_duration));
  dds_qset_writer_data_lifecycle(qos, false);
  if (!user_data.empty()) {
    dds_qset_userdata(qos, user_data.data(), user_data.size());
  }
  return qos;
}

std::string get_user_data(const dds_qos_t * qos)
{
  void * data = nullptr;
  size_t size = 0;
  std::string text;
  if (qos != nullptr && dds_qget_userdata(qos, &data, &size) && data != nullptr) {
    text.assign(static_cast<const char *>(data), size);
  }
  dds_free(data);
  return text;
}

bool get_user_data_value(const dds_qos_t * qos, const std::string & key, std::string & value)
{
  const std::string text = get_user_data(qos);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    const size_t eq = text.find('=', pos);
    if (eq != std::string::npos && eq < end && text.compare(pos, eq - pos, key) == 0) {
      value = text.substr(eq + 1, end - eq - 1);
      return true;
    }
    pos = end + 1;
  }
  return false;
}

dds_entity_t create_topic(
  dds_entity_t participant, const dds_topic_descriptor_t * descriptor, const std::string & name)
{
  const dds_entity_t topic = dds_create_topic(participant, descriptor, name.c_str(), NULL, NULL);
  if (topic < 0) {
    throw std::runtime_error("failed to create topic '" + name + "': " + dds_strretcode(topic));
  }
  return topic;
}

std::string service_topic_name(
  const char * prefix, const std::string & service_fqn, const char * suffix,
  bool avoid_ros_namespace_conventions)
{
  if (avoid_ros_namespace_conventions) {
    return service_fqn + suffix;
  }
  return std::string(prefix) + service_fqn + suffix;
}

}  // namespace detail
}  // namespace rclcpp
