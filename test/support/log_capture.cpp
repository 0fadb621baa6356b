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

#include "log_capture.hpp"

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

LogCapture::LogCapture()
{
  std::lock_guard<std::mutex> lock(Mutex());
  previous_ = rcutils_logging_get_output_handler();
  Active() = this;
  rcutils_logging_set_output_handler(&LogCapture::Handler);
}

LogCapture::~LogCapture()
{
  std::lock_guard<std::mutex> lock(Mutex());
  rcutils_logging_set_output_handler(previous_);
  Active() = nullptr;
}

std::vector<LogLine> LogCapture::Lines() const
{
  std::lock_guard<std::mutex> lock(Mutex());
  return lines_;
}

std::vector<std::string> LogCapture::Messages() const
{
  std::vector<std::string> messages;
  for (const auto & line : Lines()) {
    messages.push_back(line.message);
  }
  return messages;
}

size_t LogCapture::Count(const std::string & text, int severity) const
{
  size_t count = 0;
  for (const auto & line : Lines()) {
    if (line.message == text && (severity < 0 || line.severity == severity)) {
      ++count;
    }
  }
  return count;
}

size_t LogCapture::CountContaining(const std::string & part) const
{
  size_t count = 0;
  for (const auto & line : Lines()) {
    if (line.message.find(part) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

bool LogCapture::WaitFor(const std::string & text, std::chrono::milliseconds deadline) const
{
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (Count(text) > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Count(text) > 0;
}

void LogCapture::OnLine(std::function<void(const LogLine &)> hook)
{
  std::lock_guard<std::mutex> lock(Mutex());
  hook_ = std::make_shared<std::function<void(const LogLine &)>>(std::move(hook));
}

void LogCapture::Clear()
{
  std::lock_guard<std::mutex> lock(Mutex());
  lines_.clear();
}

std::mutex & LogCapture::Mutex()
{
  static std::mutex mutex;
  return mutex;
}

LogCapture *& LogCapture::Active()
{
  static LogCapture * active = nullptr;
  return active;
}

void LogCapture::Handler(
  const rcutils_log_location_t * location, int severity, const char * name,
  rcutils_time_point_value_t timestamp, const char * format, va_list * args)
{
  char buffer[4096];
  va_list copy;
  va_copy(copy, *args);
  std::vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  rcutils_logging_output_handler_t previous = nullptr;
  std::shared_ptr<std::function<void(const LogLine &)>> hook;
  const LogLine line{severity, name != nullptr ? name : "", buffer};
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (Active() != nullptr) {
      Active()->lines_.push_back(line);
      previous = Active()->previous_;
      hook = Active()->hook_;
    }
  }
  if (previous != nullptr) {
    previous(location, severity, name, timestamp, format, args);
  }
  if (hook) {
    (*hook)(line);
  }
}
}  // namespace test_support
