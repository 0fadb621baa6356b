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

#ifndef SLEEP_MANAGER__PRESENCE_PROBE_HPP_
#define SLEEP_MANAGER__PRESENCE_PROBE_HPP_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "rclcpp/rclcpp.hpp"

namespace sleep_manage
{

/// What a command line printed and how it ended.
struct CommandOutput
{
  /// The shell could not be started at all.
  bool started = false;
  /// Killed at the time limit.
  bool timed_out = false;
  /// Killed because `keep_going` said no.
  bool interrupted = false;
  /// As waitpid() reports it; valid when started and not timed out.
  int status = 0;
  /// Standard output, with standard error where the command line merges it.
  std::string text;
};

/** @brief Runs `command_line` with /bin/sh and waits at most `limit` for it to end, or until
 * `keep_going` (asked every 100 ms) says no. */
CommandOutput RunCommand(
  const std::string & command_line, std::chrono::milliseconds limit,
  const std::function<bool()> & keep_going = {});

/// Lists the nodes running in the ROS graph, for the start-up look for the clients: with the
/// `ros2` command line tool (each look runs it anew), or from the manager's own graph view.
class PresenceProbe
{
public:
  enum class Source
  {
    kCli,
    kGraph
  };

  /** @brief A probe that logs to `logger` and reads `graph` for Source::kGraph. */
  PresenceProbe(
    rclcpp::node_interfaces::NodeGraphInterface::SharedPtr graph, const rclcpp::Logger & logger);

  /** @brief Chooses where listings come from; kCli until told otherwise. */
  void SetSource(Source source);

  /**
   * @brief The fully qualified names of the running nodes, one look.
   *
   * A listing that fails is tried again a few times; when every try fails the look finds
   * nothing. Throws StartupError when the tool cannot be run at all (not installed, not on
   * PATH), since every client would then look absent.
   */
  std::vector<std::string> RunningNodes();

  /// Tries of one failing listing, and the time limit of each.
  static constexpr int kAttempts = 3;
  static constexpr std::chrono::seconds kTimeLimit{20};

private:
  std::vector<std::string> CliListing();
  std::vector<std::string> GraphListing();

  rclcpp::node_interfaces::NodeGraphInterface::SharedPtr graph_;
  rclcpp::Logger logger_;
  Source source_ = Source::kCli;
  bool settled_ = false;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__PRESENCE_PROBE_HPP_
