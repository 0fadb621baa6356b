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

#ifndef SUPPORT__PROCESS_HARNESS_HPP_
#define SUPPORT__PROCESS_HARNESS_HPP_

// Child processes for tests: spawn, read stdout and stderr separately, wait for lines, signal,
// wait for exit, and always clean up. POSIX and C++17 only, no ROS dependency. Compiled once
// (process_harness.cpp) and linked into every test binary.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char ** environ;

namespace test_support
{

/// Path of an executable of this build: $SLEEP_MANAGER_BIN_DIR/name, or next to the running
/// test binary when the variable is not set; the bare name (found on PATH) when the build has no
/// such file, as for `ros2` in a real ROS 2 workspace.
std::string bin_path(const std::string & name);

enum class Stream
{
  out,
  err
};

/// How a process ended, or that it had not ended yet.
struct ExitStatus
{
  bool exited = false;    // it returned from main or called exit
  int code = -1;          // the exit code when it exited
  bool signaled = false;  // a signal killed it
  int signal = 0;         // that signal

  /// False when wait_exit's deadline passed with the process still running.
  bool finished() const { return exited || signaled; }
  /// As a shell reports it: the exit code, or 128 + signal.
  int shell_status() const { return signaled ? 128 + signal : code; }
  std::string describe() const;
};

/// A child process with stdin on /dev/null and stdout/stderr captured. The child gets its own
/// process group and inherits the environment (ROS_DOMAIN_ID, ...) plus extra_env. The
/// destructor sends SIGTERM to the group, then SIGKILL after the grace period. On Linux the
/// child is also killed when the thread that started it ends (so a crashed test leaves no
/// process behind): create long-lived processes from the test's main thread.
class Process
{
public:
  explicit Process(
    const std::vector<std::string> & argv,
    const std::map<std::string, std::string> & extra_env = {});

  Process(const Process &) = delete;
  Process & operator=(const Process &) = delete;

  ~Process();

  pid_t pid() const { return pid_; }

  /// Grace between SIGTERM and SIGKILL when the process is stopped by terminate() or the
  /// destructor.
  void set_kill_grace(std::chrono::milliseconds grace) { kill_grace_ = grace; }

  /// Signal the process itself.
  bool send_signal(int signal_number);

  /// Signal its whole process group (the process and the children it started).
  bool send_signal_to_group(int signal_number);

  /// How it ended, or an unfinished status if it is still running after timeout.
  ExitStatus wait_exit(std::chrono::milliseconds timeout);

  bool running();

  /// SIGTERM to the group, SIGKILL after the grace period; returns the exit status.
  ExitStatus terminate();

  /// The next complete line of the stream that contains substring (or matches pattern, by
  /// std::regex_search), after the line the previous wait on this stream matched. Lines already
  /// received count. Nothing if none arrives within timeout.
  std::optional<std::string> wait_for_line(
    Stream stream, const std::string & substring, std::chrono::milliseconds timeout);

  std::optional<std::string> wait_for_line(
    Stream stream, const std::regex & pattern, std::chrono::milliseconds timeout);

  /// wait_for_line on both streams: the first matching line of either.
  std::optional<std::string> wait_for_line(
    const std::string & substring, std::chrono::milliseconds timeout);

  std::optional<std::string> wait_for_line(
    const std::regex & pattern, std::chrono::milliseconds timeout);

  /// Everything received on the stream so far.
  std::string output(Stream stream) const;

  std::string stdout_text() const { return output(Stream::out); }
  std::string stderr_text() const { return output(Stream::err); }

  std::vector<std::string> lines(Stream stream) const;

  /// True once both streams reached end of file (the process and its children closed them).
  bool wait_output_closed(std::chrono::milliseconds timeout);

private:
  struct Capture
  {
    int fd = -1;
    std::string text;
    bool closed = false;
    size_t next_line = 0;  // lines before this one were consumed by wait_for_line
  };

  static std::string resolve(const std::string & program);

  const Capture & capture(Stream stream) const { return stream == Stream::out ? out_ : err_; }
  Capture & capture(Stream stream) { return stream == Stream::out ? out_ : err_; }

  /// Complete lines; the unterminated tail counts once the stream is closed.
  static std::vector<std::string> split_lines(const Capture & c);

  /// Caller holds output_mutex_. The next unconsumed line of c that matches, consuming it.
  template <typename Predicate>
  static std::optional<std::string> take_line(Capture & c, Predicate & matches);

  template <typename Predicate>
  std::optional<std::string> wait_for_line_if(
    Stream stream, Predicate matches, std::chrono::milliseconds timeout);

  template <typename Predicate>
  std::optional<std::string> wait_for_line_either(
    Predicate matches, std::chrono::milliseconds timeout);

  void read_loop();

  void stop_reader();

  /// Caller holds wait_mutex_. True once the exit status is known.
  bool reap(bool block);

  pid_t pid_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::chrono::milliseconds kill_grace_{3000};

  mutable std::mutex output_mutex_;
  std::condition_variable output_cv_;
  Capture out_;
  Capture err_;
  std::thread reader_;

  std::mutex wait_mutex_;
  std::optional<ExitStatus> status_;
};

/// What a short command printed and how it ended.
struct CommandResult
{
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;  // it was killed because it ran longer than the timeout
};

/// Run a command to completion (killed after timeout) and capture both streams.
CommandResult run_and_capture(
  const std::vector<std::string> & argv, std::chrono::milliseconds timeout,
  const std::map<std::string, std::string> & extra_env = {});

}  // namespace test_support

#endif  // SUPPORT__PROCESS_HARNESS_HPP_
