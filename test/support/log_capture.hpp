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

#ifndef SUPPORT__LOG_CAPTURE_HPP_
#define SUPPORT__LOG_CAPTURE_HPP_

#include <rcutils/logging.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support
{

struct LogLine
{
  int severity;
  std::string logger;
  std::string message;
};

/// Records every log line of this process while it lives, and still prints them. Compiled once
/// (log_capture.cpp) and linked into every test binary.
class LogCapture
{
public:
  LogCapture();

  ~LogCapture();

  LogCapture(const LogCapture &) = delete;
  LogCapture & operator=(const LogCapture &) = delete;

  std::vector<LogLine> Lines() const;

  std::vector<std::string> Messages() const;

  /// Lines whose message equals `text`, optionally of one severity.
  size_t Count(const std::string & text, int severity = -1) const;

  /// Lines whose message contains `part`.
  size_t CountContaining(const std::string & part) const;

  bool WaitFor(const std::string & text, std::chrono::milliseconds deadline) const;

  /// Runs `hook` on the logging thread after each captured line, outside the capture's lock,
  /// so that a test can act at the exact moment a line is written (and hold its writer there).
  void OnLine(std::function<void(const LogLine &)> hook);

  void Clear();

private:
  static std::mutex & Mutex();

  static LogCapture *& Active();

  static void Handler(
    const rcutils_log_location_t * location, int severity, const char * name,
    rcutils_time_point_value_t timestamp, const char * format, va_list * args);

  rcutils_logging_output_handler_t previous_ = nullptr;
  std::vector<LogLine> lines_;
  std::shared_ptr<std::function<void(const LogLine &)>> hook_;
};

}  // namespace test_support

#endif  // SUPPORT__LOG_CAPTURE_HPP_
