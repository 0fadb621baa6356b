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

#ifndef SUPPORT__SEQUENCE_LINES_HPP_
#define SUPPORT__SEQUENCE_LINES_HPP_

#include <string>
#include <vector>

namespace test_support
{

/// What the manager's start and end lines of its sequences say, read in log order.
struct SequenceLines
{
  /// The first line that breaks the strict alternation of starts and ends; "" when none does.
  std::string fault;
  /// Sequences that started.
  int started = 0;
  /// A sequence started and has not ended.
  bool open = false;
  /// The end line of the last sequence, when it ran to its end with success; "" otherwise.
  std::string last_completed;
};

/** @brief Reads "awake_call." / "sleep_call." starts and "sync awake " / "sync sleep " ends. */
inline SequenceLines ReadSequenceLines(const std::vector<std::string> & messages)
{
  SequenceLines lines;
  std::string open;
  bool interrupted = false;
  for (const auto & message : messages) {
    const bool starts =
      message.rfind("awake_call.", 0) == 0 || message.rfind("sleep_call.", 0) == 0;
    const bool ends = message.rfind("sync awake ", 0) == 0 || message.rfind("sync sleep ", 0) == 0;
    if (starts) {
      if (!open.empty()) {
        lines.fault = message + " while " + open + " runs";
        break;
      }
      open = message;
      interrupted = false;
      ++lines.started;
    } else if (ends) {
      if (open.empty()) {
        lines.fault = message + " without a start";
        break;
      }
      if ((open.substr(0, 5) == "awake") != (message.substr(0, 10) == "sync awake")) {
        lines.fault = message + " ends " + open;
        break;
      }
      const bool success = message.find("success") != std::string::npos;
      lines.last_completed = interrupted || !success ? "" : message;
      open.clear();
    } else if (message.find("interrupted successfully") != std::string::npos) {
      interrupted = true;
    }
  }
  lines.open = !open.empty();
  return lines;
}

}  // namespace test_support

#endif  // SUPPORT__SEQUENCE_LINES_HPP_
