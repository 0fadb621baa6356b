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

#include "rosout.hpp"  // NOLINT(build/include_subdir): the library's own internals

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rclcpp
{
namespace detail
{

namespace
{

std::mutex & sink_mutex()
{
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<std::string, std::weak_ptr<RosoutPublisher>> & sinks()
{
  static std::unordered_map<std::string, std::weak_ptr<RosoutPublisher>> map;
  return map;
}

// Set while this thread publishes a line, so that whatever logs underneath is not published too.
thread_local bool t_publishing = false;

std::string format_message(const char * format, va_list * args)
{
  va_list copy;
  va_copy(copy, *args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  if (n < 0) {
    return {};
  }
  if (static_cast<size_t>(n) < sizeof(small)) {
    return std::string(small, static_cast<size_t>(n));
  }
  std::vector<char> large(static_cast<size_t>(n) + 1);
  va_copy(copy, *args);
  std::vsnprintf(large.data(), large.size(), format, copy);
  va_end(copy);
  return std::string(large.data(), static_cast<size_t>(n));
}

}  // namespace

void register_rosout(const std::string & logger_name, const std::shared_ptr<RosoutPublisher> & pub)
{
  std::lock_guard<std::mutex> lock(sink_mutex());
  auto & entry = sinks()[logger_name];
  if (entry.expired()) {
    entry = pub;
  }
}

void unregister_rosout(const std::string & logger_name, const RosoutPublisher * pub)
{
  std::lock_guard<std::mutex> lock(sink_mutex());
  auto & map = sinks();
  const auto it = map.find(logger_name);
  if (it == map.end()) {
    return;
  }
  const auto current = it->second.lock();
  if (!current || current.get() == pub) {
    map.erase(it);
  }
}

void publish_rosout(
  const rcutils_log_location_t * location, int severity, const char * name,
  rcutils_time_point_value_t timestamp, const char * format, va_list * args)
{
  if (t_publishing || name == nullptr || format == nullptr || args == nullptr) {
    return;
  }
  std::shared_ptr<RosoutPublisher> pub;
  {
    std::lock_guard<std::mutex> lock(sink_mutex());
    const auto & map = sinks();
    const auto it = map.find(name);
    if (it == map.end()) {
      return;
    }
    pub = it->second.lock();
  }
  if (!pub) {
    return;
  }
  t_publishing = true;
  try {
    rcl_interfaces::msg::Log line;
    constexpr rcutils_time_point_value_t kPerSecond = 1000000000;
    line.stamp.sec = static_cast<int32_t>(timestamp / kPerSecond);
    line.stamp.nanosec = static_cast<uint32_t>(timestamp % kPerSecond);
    line.level = static_cast<uint8_t>(severity);
    line.name = name;
    line.msg = format_message(format, args);
    if (location != nullptr) {
      line.file = location->file_name != nullptr ? location->file_name : "";
      line.function = location->function_name != nullptr ? location->function_name : "";
      line.line = static_cast<uint32_t>(location->line_number);
    }
    pub->publish(line);
  } catch (...) {
    // A log line that cannot go out on /rosout is still on the console; nothing to report to.
  }
  t_publishing = false;
}

}  // namespace detail
}  // namespace rclcpp
