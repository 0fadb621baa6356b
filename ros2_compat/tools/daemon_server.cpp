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

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "daemon.hpp"
#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/node.hpp"
#include "rclcpp/utilities.hpp"

namespace ros2cli
{

namespace
{

using Clock = std::chrono::steady_clock;

// A request line is short; a client that does not send one in this time is dropped.
constexpr int kRequestTimeoutMs = 1000;
// How long a listing waits for a participant seen but not yet heard from to list its nodes.
constexpr std::chrono::milliseconds kAnnounceWait{200};

std::string node_name()
{
  // As ros2cli names its daemon's node: hidden, per domain, unique.
  const char * domain = std::getenv("ROS_DOMAIN_ID");
  std::random_device random;
  char hex[33];
  for (int i = 0; i < 32; i += 8) {
    std::snprintf(hex + i, sizeof(hex) - i, "%08x", static_cast<unsigned>(random()));
  }
  return std::string("_ros2cli_daemon_") + (domain != nullptr && domain[0] ? domain : "0") + "_" +
         hex;
}

std::string read_request(int fd)
{
  std::string request;
  char buffer[256];
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  while (request.find('\n') == std::string::npos && request.size() < 256) {
    const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) {
      return "";
    }
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) {
      return "";
    }
    request.append(buffer, static_cast<size_t>(n));
  }
  return request.substr(0, request.find('\n'));
}

void write_all(int fd, const std::string & text)
{
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a client that went away or stopped reading (send timeout) gets no more
    }
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

int serve_daemon(int listen_fd, std::chrono::seconds idle_timeout)
{
  // Signals only through the poll below; threads made from here on inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::perror("signalfd");
    return 1;
  }

  const char * argv[] = {"_ros2_daemon"};
  rclcpp::init(1, argv, rclcpp::InitOptions(), rclcpp::SignalHandlerOptions::None);
  auto node = std::make_shared<rclcpp::Node>(
    node_name(), rclcpp::NodeOptions().start_parameter_services(false));
  auto graph = std::make_unique<rclcpp::detail::DdsGraph>(
    node->get_node_base_interface()->get_context()->get_dds()->participant());
  // Connections wait in the backlog until this first discovery is done, so that a daemon
  // never answers before it knows the graph that was already there. As ros2cli's daemon node,
  // it spins the default spin time first: a quiet moment sooner proves nothing on a busy machine.
  graph->wait_for(
    [](const rclcpp::detail::DdsGraph &) { return false; },
    std::chrono::milliseconds(static_cast<int64_t>(kDefaultSpinTime * 1000.0)));
  graph->settle(kDiscoveryQuiet, std::chrono::seconds(2), true);

  int stop_client = -1;
  auto last_request = Clock::now();
  for (;;) {
    const auto idle_left = std::chrono::duration_cast<std::chrono::milliseconds>(
      last_request + idle_timeout - Clock::now());
    if (idle_left.count() <= 0) {
      std::printf("Shutdown due to timeout\n");
      break;
    }
    // Waking now and then keeps the discovery readers drained while nobody asks.
    pollfd entries[2] = {{listen_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    const int ready =
      ::poll(entries, 2, static_cast<int>(std::min<int64_t>(idle_left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      std::perror("poll");
      break;
    }
    if (entries[1].revents != 0) {
      break;
    }
    graph->update();
    if (ready <= 0 || (entries[0].revents & POLLIN) == 0) {
      continue;
    }
    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    if (!peer_is_same_user(client)) {
      ::close(client);
      continue;
    }
    const timeval send_timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof(send_timeout));
    last_request = Clock::now();
    const std::string request = read_request(client);
    if (request == "stop") {
      stop_client = client;
      break;
    }
    if (request == "ping") {
      write_all(client, "pong\n");
    } else if (request == "nodes" || request == "graph") {
      const bool with_endpoints = request == "graph";
      graph->settle(std::chrono::milliseconds(0), kAnnounceWait, with_endpoints);
      write_all(client, encode_snapshot(snapshot_of(*graph, with_endpoints), with_endpoints));
    }
    ::close(client);
  }

  // Free the name first, so a new daemon can start while this one leaves the graph.
  ::close(listen_fd);
  graph.reset();
  node.reset();
  rclcpp::shutdown();
  if (stop_client >= 0) {
    // Answered once this daemon has left the graph.
    write_all(stop_client, "stopped\n");
    ::close(stop_client);
  }
  return 0;
}

}  // namespace ros2cli
