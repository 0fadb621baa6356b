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

#ifndef UTIL_LIFECYCLE__SERVICES_QOS_HPP_
#define UTIL_LIFECYCLE__SERVICES_QOS_HPP_

#include "rclcpp/rclcpp.hpp"
#include "rclcpp/version.h"
#include "rmw/qos_profiles.h"

namespace sleep_manage
{

// rclcpp 17 added create_client/create_service overloads taking rclcpp::QoS and deprecated those
// taking rmw_qos_profile_t (a warning on Jazzy); Humble's rclcpp 16 has only the latter.
#if RCLCPP_VERSION_GTE(17, 0, 0)
/// The QoS of every service and client: rmw_qos_profile_services_default.
inline rclcpp::QoS ServicesQos() { return rclcpp::ServicesQoS(); }
#else
/// The QoS of every service and client: rmw_qos_profile_services_default.
inline const rmw_qos_profile_t & ServicesQos() { return rmw_qos_profile_services_default; }
#endif

}  // namespace sleep_manage

#endif  // UTIL_LIFECYCLE__SERVICES_QOS_HPP_
