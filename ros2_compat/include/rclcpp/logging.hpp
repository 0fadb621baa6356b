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
#ifndef RCLCPP__LOGGING_HPP_
#define RCLCPP__LOGGING_HPP_

#include <rcutils/logging.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "rclcpp/logger.hpp"

namespace rclcpp
{
namespace detail
{

inline bool log_enabled(const Logger & logger, int severity)
{
  RCUTILS_LOGGING_AUTOINIT;
  return logger.get_name() != nullptr &&
         rcutils_logging_logger_is_enabled_for(logger.get_name(), severity);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
void log_message(
  int severity, const Logger & logger, const char * function, const char * file, size_t line,
  const char * format, Args &&... args)
{
  if (!log_enabled(logger, severity)) {
    return;
  }
  rcutils_log_location_t location{function, file, line};
  rcutils_log(&location, severity, logger.get_name(), format, std::forward<Args>(args)...);
}
#pragma GCC diagnostic pop

inline void log_message(
  int severity, const Logger & logger, const char * function, const char * file, size_t line,
  const std::string & message)
{
  log_message(severity, logger, function, file, line, "%s", message.c_str());
}

}  // namespace detail
}  // namespace rclcpp

#define RCLCPP_LOG_CHECK_LOGGER_(logger)                                             \
  static_assert(                                                                     \
    ::std::is_same<                                                                  \
      typename std::remove_cv_t<typename std::remove_reference_t<decltype(logger)>>, \
      typename ::rclcpp::Logger>::value,                                             \
    "First argument to logging macros must be an rclcpp::Logger")

#define RCLCPP_LOG_(severity, logger, ...)                                                        \
  do {                                                                                            \
    RCLCPP_LOG_CHECK_LOGGER_(logger);                                                             \
    ::rclcpp::detail::log_message(severity, (logger), __func__, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

#define RCLCPP_LOG_STREAM_(severity, logger, stream_arg)                            \
  do {                                                                              \
    RCLCPP_LOG_CHECK_LOGGER_(logger);                                               \
    if (::rclcpp::detail::log_enabled((logger), severity)) {                        \
      std::stringstream rclcpp_stream_ss_;                                          \
      rclcpp_stream_ss_ << stream_arg;                                              \
      ::rclcpp::detail::log_message(                                                \
        severity, (logger), __func__, __FILE__, __LINE__, rclcpp_stream_ss_.str()); \
    }                                                                               \
  } while (0)

#define RCLCPP_DEBUG(logger, ...) RCLCPP_LOG_(RCUTILS_LOG_SEVERITY_DEBUG, logger, __VA_ARGS__)
#define RCLCPP_INFO(logger, ...) RCLCPP_LOG_(RCUTILS_LOG_SEVERITY_INFO, logger, __VA_ARGS__)
#define RCLCPP_WARN(logger, ...) RCLCPP_LOG_(RCUTILS_LOG_SEVERITY_WARN, logger, __VA_ARGS__)
#define RCLCPP_ERROR(logger, ...) RCLCPP_LOG_(RCUTILS_LOG_SEVERITY_ERROR, logger, __VA_ARGS__)
#define RCLCPP_FATAL(logger, ...) RCLCPP_LOG_(RCUTILS_LOG_SEVERITY_FATAL, logger, __VA_ARGS__)

#define RCLCPP_DEBUG_STREAM(logger, s) RCLCPP_LOG_STREAM_(RCUTILS_LOG_SEVERITY_DEBUG, logger, s)
#define RCLCPP_INFO_STREAM(logger, s) RCLCPP_LOG_STREAM_(RCUTILS_LOG_SEVERITY_INFO, logger, s)
#define RCLCPP_WARN_STREAM(logger, s) RCLCPP_LOG_STREAM_(RCUTILS_LOG_SEVERITY_WARN, logger, s)
#define RCLCPP_ERROR_STREAM(logger, s) RCLCPP_LOG_STREAM_(RCUTILS_LOG_SEVERITY_ERROR, logger, s)
#define RCLCPP_FATAL_STREAM(logger, s) RCLCPP_LOG_STREAM_(RCUTILS_LOG_SEVERITY_FATAL, logger, s)

#endif  // RCLCPP__LOGGING_HPP_
