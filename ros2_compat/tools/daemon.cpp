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

#include "daemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "verbs.hpp"

namespace ros2cli
{

namespace
{

using Clock = std::chrono::steady_clock;

std::string environment(const char * name)
{
  const char * value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Beside this executable, so that a build's `ros2` starts the same build's daemon.
std::string daemon_executable()
{
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    throw std::runtime_error("cannot find the ros2 executable: " + std::string(strerror(errno)));
  }
  const std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "_ros2_daemon";
}

std::string escape(const std::string & text)
{
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape(const std::string & text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return out;
}

std::vector<std::string> split(const std::string & text, char separator)
{
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) {
      return parts;
    }
    begin = end + 1;
  }
}

// The whole reply, up to the daemon closing its end; false on a timeout or an error.
bool read_reply(int fd, Clock::time_point deadline, std::string & reply)
{
  char buffer[65536];
  for (;;) {
    const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n == 0) {
      return true;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return false;
    }
    reply.append(buffer, static_cast<size_t>(n));
  }
}

bool wait_until_stopped(std::chrono::milliseconds timeout)
{
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const int fd = connect_daemon_socket(daemon_socket_name());
    if (fd < 0) {
      return true;
    }
    ::close(fd);
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

sockaddr_un abstract_address(const std::string & name, socklen_t & length)
{
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t size = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), size);  // sun_path[0] = '\0': abstract
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

}  // namespace

bool peer_is_same_user(int fd)
{
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::geteuid();
}

int connect_daemon_socket(const std::string & name)
{
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  // Anyone may bind an abstract name: a listener of another user is not our daemon.
  if (
    ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
    !peer_is_same_user(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int bind_daemon_socket(const std::string & name)
{
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -errno;
  }
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  if (
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
    ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

std::string daemon_socket_name()
{
  const std::string domain = environment("ROS_DOMAIN_ID");
  const std::string setting =
    domain + '\0' + environment("ROS_LOCALHOST_ONLY") + '\0' + environment("CYCLONEDDS_URI");
  // FNV-1a: stable across builds, unlike std::hash.
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : setting) {
    hash = (hash ^ c) * 1099511628211ULL;
  }
  const bool readable_domain = !domain.empty() && domain.size() <= 3 &&
                               domain.find_first_not_of("0123456789") == std::string::npos;
  char name[96];
  std::snprintf(
    name, sizeof(name), "ros2_substitute_daemon.v1.%u.%s.%016llx",
    static_cast<unsigned>(::geteuid()),
    readable_domain ? domain.c_str() : (domain.empty() ? "0" : "x"),
    static_cast<unsigned long long>(hash));  // NOLINT(runtime/int)
  return name;
}

std::optional<std::string> ask_daemon(
  const std::string & request, std::chrono::milliseconds timeout)
{
  const auto deadline = Clock::now() + timeout;
  const int fd = connect_daemon_socket(daemon_socket_name());
  if (fd < 0) {
    return std::nullopt;
  }
  std::string reply;
  const std::string line = request + "\n";
  const bool ok =
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
    read_reply(fd, deadline, reply);
  ::close(fd);
  if (!ok) {
    return std::nullopt;
  }
  return reply;
}

bool spawn_daemon(bool debug)
{
  // Binding the name is the lock: whoever holds it is (or hands it to) the one daemon.
  const int fd = bind_daemon_socket(daemon_socket_name());
  if (fd == -EADDRINUSE) {
    return false;
  }
  if (fd < 0) {
    throw std::runtime_error("cannot start the daemon: " + std::string(strerror(-fd)));
  }
  const std::string path = daemon_executable();
  const std::string timeout = std::to_string(kDaemonIdleTimeout.count());
  std::vector<std::string> arguments = {"_ros2_daemon", "--fd", "3", "--timeout", timeout};
  std::vector<char *> argv;
  for (auto & argument : arguments) {
    argv.push_back(&argument[0]);
  }
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot start the daemon: " + std::string(strerror(error)));
  }
  if (child == 0) {
    // Only async-signal-safe calls from here: the caller may have threads.
    // A session of its own, and a grandchild: no terminal, no process group of the caller's
    // that a Ctrl-C or a test harness would signal, and no zombie left to the caller.
    ::setsid();
    if (::fork() != 0) {
      ::_exit(0);
    }
    const int listen_copy = ::fcntl(fd, F_DUPFD, 3);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    if (!debug) {
      // The caller's pipes must see end-of-file when the caller exits, not when the daemon does.
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    if (listen_copy != 3) {
      ::dup2(listen_copy, 3);
    }
    ::close_range(4, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

GraphSnapshot list_graph(
  const Arguments & args, bool with_endpoints, const std::string & lifecycle_node)
{
  if (!args.flag("no_daemon")) {
    // ros2cli's XML-RPC call has no time limit: a daemon slowed by a busy machine is waited
    // for, not replaced by a direct node that has less time to discover. Only one that never
    // answers (a wedged listener) is given up on.
    const auto reply = ask_daemon(with_endpoints ? "graph" : "nodes", std::chrono::seconds(30));
    GraphSnapshot snapshot;
    if (reply && decode_snapshot(*reply, snapshot)) {
      return snapshot;
    }
    if (!reply) {
      // As ros2cli: start one for the next call, and answer this one directly.
      try {
        spawn_daemon(false);
      } catch (const std::exception &) {
        // The direct answer below does not need it.
      }
    }
  }
  Session session;
  const double spin_time = spin_time_from(args.get("spin_time"));
  if (!lifecycle_node.empty()) {
    return snapshot_of(session.discover_lifecycle_node(spin_time, lifecycle_node), true);
  }
  return session.snapshot(spin_time, with_endpoints);
}

std::string encode_snapshot(const GraphSnapshot & snapshot, bool with_endpoints)
{
  std::string out;
  for (const auto & node : snapshot.nodes) {
    out += "n\t" + escape(node.node_namespace) + "\t" + escape(node.name) + "\n";
  }
  if (with_endpoints) {
    for (const auto & kind :
         {std::make_pair('s', &snapshot.services), std::make_pair('t', &snapshot.topics)}) {
      for (const auto & [name, types] : *kind.second) {
        for (const auto & type : types) {
          out += std::string(1, kind.first) + "\t" + escape(name) + "\t" + escape(type) + "\n";
        }
      }
    }
  }
  return out + "end\n";
}

bool decode_snapshot(const std::string & text, GraphSnapshot & snapshot)
{
  const std::string terminator = "end\n";
  if (
    text.size() < terminator.size() ||
    text.compare(text.size() - terminator.size(), terminator.size(), terminator) != 0) {
    return false;
  }
  GraphSnapshot decoded;
  const auto lines = split(text.substr(0, text.size() - terminator.size()), '\n');
  for (const auto & line : lines) {
    if (line.empty()) {
      continue;
    }
    const auto fields = split(line, '\t');
    if (fields.size() != 3 || fields[0].size() != 1) {
      return false;
    }
    const std::string first = unescape(fields[1]);
    const std::string second = unescape(fields[2]);
    switch (fields[0][0]) {
      case 'n':
        decoded.nodes.push_back(make_node_name(first, second));
        break;
      case 's':
        decoded.services[first].insert(second);
        break;
      case 't':
        decoded.topics[first].insert(second);
        break;
      default:
        return false;
    }
  }
  snapshot = std::move(decoded);
  return true;
}

ExitCode daemon_start(const Arguments & args)
{
  if (!spawn_daemon(args.flag("debug"))) {
    std::printf("The daemon is already running\n");
    return 0;
  }
  // Ready means its first discovery is done: the next listing already has the graph. Until
  // then its socket queues the ping; a socket that is gone means the daemon is. ros2cli waits
  // 10 s for its daemon's process alone; this one's start-up includes a discovery, which takes
  // far longer on a busy machine.
  if (!ask_daemon("ping", std::chrono::seconds(30))) {
    const int probe = connect_daemon_socket(daemon_socket_name());
    if (probe < 0) {
      return fail(
        "The daemon exited while starting (`ros2 daemon start --debug` shows its messages)");
    }
    ::close(probe);
    return fail("Timed out waiting for the daemon to start");
  }
  std::printf("The daemon has been started\n");
  return 0;
}

ExitCode daemon_stop(const Arguments &)
{
  const int probe = connect_daemon_socket(daemon_socket_name());
  if (probe < 0) {
    std::printf("The daemon is not running\n");
    return 0;
  }
  ::close(probe);
  // ros2cli's shutdown call has no time limit; a daemon still starting answers once it serves.
  if (!ask_daemon("stop", std::chrono::seconds(30))) {
    return fail("The daemon did not answer");
  }
  if (!wait_until_stopped(std::chrono::seconds(10))) {
    return fail("Timed out waiting for daemon to shutdown");
  }
  std::printf("The daemon has been stopped\n");
  return 0;
}

ExitCode daemon_status(const Arguments &)
{
  std::printf(
    ask_daemon("ping", std::chrono::seconds(30)) ? "The daemon is running\n"
                                                 : "The daemon is not running\n");
  return 0;
}

}  // namespace ros2cli
