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

#include "process_harness.hpp"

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

// Runs a child program in its own process group, captures its stdout and stderr, and reaps it. The
// constructor forks and starts a reader thread, which appends pipe data to two captures under
// output_mutex_ and wakes the line waiters through output_cv_. Exit state lives apart from that,
// in status_ under wait_mutex_, and is filled in by reap. Shutdown must end the child first and
// then stop the reader, as the destructor does. run_and_capture wraps the whole sequence for
// commands that run to completion.
extern char ** environ;

namespace test_support
{

// Looks in SLEEP_MANAGER_BIN_DIR, or else beside the running executable: /ws/build/test_a gives
// /ws/build/. If nothing executable is there, the bare name is returned, which Process then looks
// up on PATH.
std::string bin_path(const std::string & name)
{
  std::string dir;
  const char * env = std::getenv("SLEEP_MANAGER_BIN_DIR");
  if (env != nullptr && env[0] != '\0') {
    dir = std::string(env) + "/";
  } else {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
      // readlink does not add a terminating null, so the length it returned bounds the string.
      const std::string path(self, static_cast<size_t>(length));
      dir = path.substr(0, path.rfind('/') + 1);
    }
  }
  const std::string candidate = dir + name;
  return !dir.empty() && ::access(candidate.c_str(), X_OK) == 0 ? candidate : name;
}

// A default status, such as wait_exit returns on timeout, has neither flag set and reads "still
// running".
std::string ExitStatus::describe() const
{
  if (signaled) {
    return "killed by signal " + std::to_string(signal);
  }
  return exited ? "exited with " + std::to_string(code) : "still running";
}

// Throws on an empty argv or when a pipe or the fork fails. The destructor does not run after a
// throwing constructor, so each failure path closes the descriptors opened so far.
Process::Process(
  const std::vector<std::string> & argv, const std::map<std::string, std::string> & extra_env)
{
  if (argv.empty()) {
    throw std::invalid_argument("Process: empty argv");
  }
  const std::string path = resolve(argv[0]);

  // Everything the child touches is prepared here: after fork only async-signal-safe calls.
  std::vector<std::string> env_strings;
  for (char ** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    // Inherited entries that extra_env overrides are dropped, so the child does not see two values
    // for one key.
    if (extra_env.count(key) == 0) {
      env_strings.push_back(entry);
    }
  }
  for (const auto & kv : extra_env) {
    env_strings.push_back(kv.first + "=" + kv.second);
  }
  std::vector<char *> child_argv;
  for (const auto & a : argv) {
    child_argv.push_back(const_cast<char *>(a.c_str()));
  }
  child_argv.push_back(nullptr);
  std::vector<char *> child_env;
  // Pointers are taken only once env_strings is complete; a later push_back could move the strings
  // and leave them dangling.
  for (const auto & e : env_strings) {
    child_env.push_back(const_cast<char *>(e.c_str()));
  }
  child_env.push_back(nullptr);
  const std::string exec_failed = "process_harness: cannot execute " + path + ": ";

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the new program. The dup2 copies on
  // descriptors 1 and 2 do not carry the flag, so they survive execve.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed: " + std::string(std::strerror(errno)));
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    throw std::runtime_error("pipe2 failed: " + std::string(std::strerror(errno)));
  }
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      ::close(fd);
    }
    throw std::runtime_error("pipe2 failed: " + std::string(std::strerror(errno)));
  }

  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    for (int fd :
         {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], wake_pipe_[0], wake_pipe_[1]}) {
      ::close(fd);
    }
    throw std::runtime_error("fork failed: " + std::string(std::strerror(error)));
  }
  if (pid_ == 0) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; a changed parent pid
    // reveals that and the child quits.
    if (::getppid() != parent) {
      ::_exit(127);
    }
#else
    (void)parent;
#endif
    // The child reads end of file on stdin instead of sharing the test's input.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
    }
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // SIGINT and SIGTERM at their default disposition, as from a shell.
    struct sigaction action;
    // execve resets caught signals by itself, but ignored ones stay ignored, and so does a blocked
    // mask; both are therefore reset explicitly.
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path.c_str(), child_argv.data(), child_env.data());
    // Reached only when execve fails. The reason goes to the captured stderr, and the child exits
    // with 127, as a shell does for a command it cannot find.
    const char * reason = std::strerror(errno);
    ssize_t ignored = ::write(STDERR_FILENO, exec_failed.c_str(), exec_failed.size());
    ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::_exit(127);
  }
  // Set the group from this side too, so that signalling the group cannot race the child.
  ::setpgid(pid_, pid_);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // This side's write ends are closed by now; if one stayed open, the reader would never see end
  // of file.
  out_.fd = out_pipe[0];
  err_.fd = err_pipe[0];
  // Started last, since read_loop uses both descriptors and the wake pipe at once.
  reader_ = std::thread([this]() { read_loop(); });
}

Process::~Process()
{
  terminate();
  stop_reader();
}

// False once the child has been reaped, because its pid may then belong to another process. A
// child that exited but is not yet reaped still counts as signalled.
bool Process::send_signal(int signal_number)
{
  std::lock_guard<std::mutex> lock(wait_mutex_);
  return !status_ && ::kill(pid_, signal_number) == 0;
}

// Does not look at status_, so group members that outlive the child can still be reached.
bool Process::send_signal_to_group(int signal_number)
{
  std::lock_guard<std::mutex> lock(wait_mutex_);
  return ::kill(-pid_, signal_number) == 0;
}

// Polls every 5 ms and drops the lock while sleeping so that other threads can signal. A zero
// timeout still checks once; on timeout the returned status is unfinished.
ExitStatus Process::wait_exit(std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(wait_mutex_);
      if (reap(false)) {
        return *status_;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return ExitStatus{};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// May reap the child as a side effect; the status is kept for later wait_exit calls.
bool Process::running()
{
  std::lock_guard<std::mutex> lock(wait_mutex_);
  return !reap(false);
}

// SIGTERM to the group, up to kill_grace_ to exit, then SIGKILL. Calling it again returns the
// stored status.
ExitStatus Process::terminate()
{
  {
    // Scoped so that the lock is released before wait_exit, which takes the same mutex.
    std::lock_guard<std::mutex> lock(wait_mutex_);
    if (!reap(false)) {
      ::kill(-pid_, SIGTERM);
    }
  }
  if (!wait_exit(kill_grace_).finished()) {
    std::lock_guard<std::mutex> lock(wait_mutex_);
    ::kill(-pid_, SIGKILL);
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored.
    reap(true);
  }
  std::lock_guard<std::mutex> lock(wait_mutex_);
  // Whatever else of its group is left.
  ::kill(-pid_, SIGKILL);
  return status_ ? *status_ : ExitStatus{};
}

// Consumes the stream up to and including the match, so repeated calls move forward through the
// output.
std::optional<std::string> Process::wait_for_line(
  Stream stream, const std::string & substring, std::chrono::milliseconds timeout)
{
  return wait_for_line_if(
    stream,
    [&substring](const std::string & line) { return line.find(substring) != std::string::npos; },
    timeout);
}

std::optional<std::string> Process::wait_for_line(
  Stream stream, const std::regex & pattern, std::chrono::milliseconds timeout)
{
  return wait_for_line_if(
    stream, [&pattern](const std::string & line) { return std::regex_search(line, pattern); },
    timeout);
}

std::optional<std::string> Process::wait_for_line(
  const std::string & substring, std::chrono::milliseconds timeout)
{
  return wait_for_line_either(
    [&substring](const std::string & line) { return line.find(substring) != std::string::npos; },
    timeout);
}

std::optional<std::string> Process::wait_for_line(
  const std::regex & pattern, std::chrono::milliseconds timeout)
{
  return wait_for_line_either(
    [&pattern](const std::string & line) { return std::regex_search(line, pattern); }, timeout);
}

// The full text so far, including an unfinished last line and lines already taken by
// wait_for_line.
std::string Process::output(Stream stream) const
{
  std::lock_guard<std::mutex> lock(output_mutex_);
  return capture(stream).text;
}

std::vector<std::string> Process::lines(Stream stream) const
{
  std::lock_guard<std::mutex> lock(output_mutex_);
  return split_lines(capture(stream));
}

// A stream closes only when every holder of its write end is gone, so a descendant that inherited
// it can keep this false after the child exits.
bool Process::wait_output_closed(std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> lock(output_mutex_);
  return output_cv_.wait_for(lock, timeout, [this]() { return out_.closed && err_.closed; });
}

// Searches this process's PATH, not one given in extra_env. If nothing is found, execve gets the
// name as it stands.
std::string Process::resolve(const std::string & program)
{
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char * path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon count as an empty entry, meaning the current directory: "/bin:"
  // tries /bin, then ".".
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return program;
}

// An unterminated tail counts as a line only after the stream closes: "a\nb" gives {a} while open
// and {a, b} once closed. Waiters thus do not match half a line.
std::vector<std::string> Process::split_lines(const Capture & c)
{
  std::vector<std::string> result;
  size_t start = 0;
  while (true) {
    const size_t end = c.text.find('\n', start);
    if (end == std::string::npos) {
      if (c.closed && start < c.text.size()) {
        result.push_back(c.text.substr(start));
      }
      return result;
    }
    result.push_back(c.text.substr(start, end - start));
    start = end + 1;
  }
}

// The caller holds output_mutex_. Lines skipped before the match are consumed too: with A, B, C
// unread, matching B sets next_line to 2 and A is no longer found. Without a match the cursor
// stays put.
template <typename Predicate>
std::optional<std::string> Process::take_line(Capture & c, Predicate & matches)
{
  const std::vector<std::string> all = split_lines(c);
  for (size_t i = c.next_line; i < all.size(); ++i) {
    if (matches(all[i])) {
      c.next_line = i + 1;
      return all[i];
    }
  }
  return std::nullopt;
}

template <typename Predicate>
std::optional<std::string> Process::wait_for_line_if(
  Stream stream, Predicate matches, std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(output_mutex_);
  Capture & c = capture(stream);
  while (true) {
    if (auto line = take_line(c, matches)) {
      return line;
    }
    // The deadline is absolute, so wakeups for other output do not extend it. One last look
    // catches text that arrived as the wait timed out.
    if (c.closed || output_cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return take_line(c, matches);
    }
  }
}

// Stdout is searched first, so its match wins even if stderr's arrived earlier. Only the matching
// stream's cursor moves.
template <typename Predicate>
std::optional<std::string> Process::wait_for_line_either(
  Predicate matches, std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(output_mutex_);
  while (true) {
    for (Capture * c : {&out_, &err_}) {
      if (auto line = take_line(*c, matches)) {
        return line;
      }
    }
    if (
      (out_.closed && err_.closed) ||
      output_cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (Capture * c : {&out_, &err_}) {
        if (auto line = take_line(*c, matches)) {
          return line;
        }
      }
      return std::nullopt;
    }
  }
}

void Process::read_loop()
{
  char buffer[4096];
  while (true) {
    pollfd fds[3];
    nfds_t count = 0;
    Capture * sources[2] = {nullptr, nullptr};
    {
      std::lock_guard<std::mutex> lock(output_mutex_);
      for (Capture * c : {&out_, &err_}) {
        if (!c->closed) {
          // Closed streams are left out, so sources[i] pairs with fds[i]; with only stderr open,
          // it sits in slot 0.
          sources[count] = c;
          fds[count++] = pollfd{c->fd, POLLIN, 0};
        }
      }
    }
    if (count == 0) {
      return;
    }
    fds[count] = pollfd{wake_pipe_[0], POLLIN, 0};
    if (::poll(fds, count + 1, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // A wake byte ends the loop at once, even with output still unread.
    if (fds[count].revents != 0) {
      return;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      // Reads outside the lock, so waiters are not held up. After a hangup the remaining data
      // comes first, then 0 marks the stream closed.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      std::lock_guard<std::mutex> lock(output_mutex_);
      if (n > 0) {
        sources[i]->text.append(buffer, static_cast<size_t>(n));
      } else {
        sources[i]->closed = true;
      }
      output_cv_.notify_all();
    }
  }
}

void Process::stop_reader()
{
  const char byte = 'x';
  ssize_t ignored = ::write(wake_pipe_[1], &byte, 1);
  (void)ignored;
  if (reader_.joinable()) {
    reader_.join();
  }
  // Closed only after the join, because the reader may still be polling these descriptors.
  for (int fd : {out_.fd, err_.fd, wake_pipe_[0], wake_pipe_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

// The caller holds wait_mutex_. waitpid yields an exit status just once, so it is stored in
// status_; false means still running or a failed waitpid.
bool Process::reap(bool block)
{
  if (status_) {
    return true;
  }
  int raw = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != pid_) {
    return false;
  }
  ExitStatus status;
  if (WIFSIGNALED(raw)) {
    status.signaled = true;
    status.signal = WTERMSIG(raw);
  } else {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  }
  status_ = status;
  return true;
}

// An exit with 3 gives exit_code 3; death by signal 9 gives exit_code -1 and signal 9. A command
// that answers the timeout's SIGTERM with a normal exit has both timed_out and its exit code.
CommandResult run_and_capture(
  const std::vector<std::string> & argv, std::chrono::milliseconds timeout,
  const std::map<std::string, std::string> & extra_env)
{
  Process process(argv, extra_env);
  process.set_kill_grace(std::chrono::milliseconds(500));
  CommandResult result;
  ExitStatus status = process.wait_exit(timeout);
  if (!status.finished()) {
    result.timed_out = true;
    status = process.terminate();
  }
  // Output written just before exit is still in the pipes.
  process.wait_output_closed(std::chrono::milliseconds(2000));
  result.out = process.output(Stream::out);
  result.err = process.output(Stream::err);
  result.exit_code = status.exited ? status.code : -1;
  result.signal = status.signal;
  return result;
}

}  // namespace test_support
