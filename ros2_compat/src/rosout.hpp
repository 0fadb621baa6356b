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

#ifndef ROSOUT_HPP_
#define ROSOUT_HPP_

#include <rcutils/logging.h>

#include <memory>
#include <string>

#include "rcl_interfaces/msg/log.hpp"
#include "rclcpp/publisher.hpp"

namespace rclcpp
{
namespace detail
{

using RosoutPublisher = rclcpp::Publisher<rcl_interfaces::msg::Log>;

/// As rcl's rosout sink: a node's log lines go out on its publisher, keyed by its logger name.
/// The first node of a name keeps it until it goes.
void register_rosout(const std::string & logger_name, const std::shared_ptr<RosoutPublisher> & pub);
void unregister_rosout(const std::string & logger_name, const RosoutPublisher * pub);

/// Publishes one log line on the publisher of its logger, if any; never logs itself.
void publish_rosout(
  const rcutils_log_location_t * location, int severity, const char * name,
  rcutils_time_point_value_t timestamp, const char * format, va_list * args);

}  // namespace detail
}  // namespace rclcpp

#endif  // ROSOUT_HPP_
