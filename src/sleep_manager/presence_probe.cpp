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

#include "sleep_manager/presence_probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sleep_manager/parameters.hpp"

extern char ** environ;

namespace sleep_manage
{

namespace
{

constexpr char kListCommand[] = "ros2 node list 2>&1";
// The graph counts as discovered once its node list has not changed for this long.
constexpr std::chrono::milliseconds kSettledAfter{1000};
constexpr std::chrono::seconds kDiscoveryLimit{10};

std::vector<std::string> SplitLines(const std::string & text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The cause comes last: DDS may print notices of its own before the tool's error.
std::string LastLine(const std::vector<std::string> & lines)
{
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->empty()) {
      return *it;
    }
  }
  return "(no output)";
}

std::string HowItEnded(const CommandOutput & out)
{
  if (out.timed_out) {
    return "gave no answer within " + std::to_string(PresenceProbe::kTimeLimit.count()) + " s";
  }
  if (WIFEXITED(out.status)) {
    return "failed with exit status " + std::to_string(WEXITSTATUS(out.status));
  }
  if (WIFSIGNALED(out.status)) {
    return "was killed by signal " + std::to_string(WTERMSIG(out.status));
  }
  return "failed with status " + std::to_string(out.status);
}

}  // namespace

CommandOutput RunCommand(
  const std::string & command_line, std::chrono::milliseconds limit,
  const std::function<bool()> & keep_going)
{
  CommandOutput out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out.text = std::strerror(errno);
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a tool that hangs goes with all it started; the signals that
  // the client library blocks or handles must not reach the tool so.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all_default;
  sigemptyset(&all_default);
  sigaddset(&all_default, SIGINT);
  sigaddset(&all_default, SIGTERM);
  sigaddset(&all_default, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all_default);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(
    &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char * argv[] = {"sh", "-c", command_line.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned =
    posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char * const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    out.text = std::strerror(spawned);
    return out;
  }
  out.started = true;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto remaining_ms = [&deadline] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
  };
  char buffer[4096];
  for (;;) {
    if (keep_going && !keep_going()) {
      out.interrupted = true;
      break;
    }
    pollfd readable{fds[0], POLLIN, 0};
    const int ready = poll(&readable, 1, std::min(remaining_ms(), 100));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready == 0 && remaining_ms() > 0) {
      continue;
    }
    if (ready <= 0) {
      out.timed_out = true;
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    out.text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // The output is closed; the shell itself ends right after, unless it hangs.
  while (!out.timed_out && !out.interrupted) {
    const pid_t done = waitpid(pid, &out.status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      return out;
    }
    if (remaining_ms() == 0) {
      out.timed_out = true;
      break;
    }
    usleep(5000);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &out.status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

PresenceProbe::PresenceProbe(
  rclcpp::node_interfaces::NodeGraphInterface::SharedPtr graph, const rclcpp::Logger & logger)
: graph_(std::move(graph)), logger_(logger)
{
}

void PresenceProbe::SetSource(Source source) { source_ = source; }

std::vector<std::string> PresenceProbe::RunningNodes()
{
  return source_ == Source::kGraph ? GraphListing() : CliListing();
}

std::vector<std::string> PresenceProbe::CliListing()
{
  for (int attempt = 1;; ++attempt) {
    // A shutdown (Ctrl-C) does not wait for the tool.
    const CommandOutput out = RunCommand(kListCommand, kTimeLimit, [] { return rclcpp::ok(); });
    if (!out.started) {
      throw StartupError(
        "cannot look for the clients: /bin/sh could not be started to run \"ros2 node list\" (" +
        out.text + ")");
    }
    if (out.interrupted) {
      return {};
    }
    const std::vector<std::string> lines = SplitLines(out.text);
    if (!out.timed_out && WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0) {
      return lines;
    }
    // 127: not found, 126: found but not executable. No try can succeed then.
    if (
      !out.timed_out && WIFEXITED(out.status) &&
      (WEXITSTATUS(out.status) == 127 || WEXITSTATUS(out.status) == 126)) {
      const char * path = std::getenv("PATH");
      throw StartupError(
        "cannot look for the clients: \"ros2 node list\" " + HowItEnded(out) + ": " +
        LastLine(lines) +
        ". Source the ROS 2 setup (e.g. source /opt/ros/$ROS_DISTRO/setup.bash) in the shell "
        "that starts the manager, or set presence_probe: graph; the manager's PATH is " +
        (path != nullptr ? std::string(path) : std::string("(unset)")));
    }
    if (attempt == kAttempts) {
      RCLCPP_ERROR(
        logger_, "\"ros2 node list\" %s: %s", HowItEnded(out).c_str(), LastLine(lines).c_str());
      return {};
    }
    RCLCPP_WARN(
      logger_, "\"ros2 node list\" %s: %s; trying again (%d of %d)", HowItEnded(out).c_str(),
      LastLine(lines).c_str(), attempt + 1, kAttempts);
    if (!rclcpp::sleep_for(std::chrono::milliseconds(500))) {
      return {};
    }
  }
}

std::vector<std::string> PresenceProbe::GraphListing()
{
  std::vector<std::string> names = graph_->get_node_names();
  std::sort(names.begin(), names.end());
  if (settled_) {
    return names;
  }
  // Discovery brings the graph in over a while; one look before it settles would miss nodes.
  const auto start = std::chrono::steady_clock::now();
  auto changed = start;
  while (std::chrono::steady_clock::now() - changed < kSettledAfter) {
    if (std::chrono::steady_clock::now() - start > kDiscoveryLimit) {
      RCLCPP_WARN(
        logger_, "the ROS graph still changes after %d s; looking for the clients now",
        static_cast<int>(kDiscoveryLimit.count()));
      break;
    }
    if (!rclcpp::sleep_for(std::chrono::milliseconds(100))) {
      return names;
    }
    std::vector<std::string> now = graph_->get_node_names();
    std::sort(now.begin(), now.end());
    if (now != names) {
      names.swap(now);
      changed = std::chrono::steady_clock::now();
    }
  }
  settled_ = true;
  return names;
}

}  // namespace sleep_manage
