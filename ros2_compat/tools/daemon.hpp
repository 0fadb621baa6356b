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

#ifndef ROS2_COMPAT__TOOLS__DAEMON_HPP_
#define ROS2_COMPAT__TOOLS__DAEMON_HPP_

#include <chrono>
#include <optional>
#include <string>

#include "arg_parser.hpp"
#include "session.hpp"

namespace ros2cli
{

// The substitute's daemon: a background process per DDS setting (ROS_DOMAIN_ID,
// ROS_LOCALHOST_ONLY, CYCLONEDDS_URI) that keeps a live view of the graph and answers the
// listing verbs over a local socket. It listens on a Linux abstract socket, not on ros2cli's
// XML-RPC port, so that a real ros2 daemon on the same domain is left alone; both ends check
// that the other runs as the same user.

/// How long an unused daemon lives.
constexpr std::chrono::seconds kDaemonIdleTimeout{600};

/// The abstract socket name (without its leading NUL) for this process's DDS setting.
std::string daemon_socket_name();

/// A connection to this setting's daemon, or -1 when none of this user listens.
int connect_daemon_socket(const std::string & name);
/// The listening socket of a new daemon, or -errno (-EADDRINUSE: a daemon holds the name).
int bind_daemon_socket(const std::string & name);
/// Whether the other end of a local socket runs as this user.
bool peer_is_same_user(int fd);

/// One request to the running daemon ("ping", "nodes", "graph" or "stop") and its whole
/// reply; nothing when no daemon of this setting runs or it did not answer in time.
std::optional<std::string> ask_daemon(
  const std::string & request, std::chrono::milliseconds timeout);

/// Starts the daemon in the background unless one runs: true when this call started it.
/// Throws when it could not be started.
bool spawn_daemon(bool debug);

/// The graph as the listing verbs need it: from the daemon unless --no-daemon was given (starting
/// one for next time when none runs, as ros2cli does), else from discovery of a direct node;
/// with `lifecycle_node`, one that also waits for that node's get_state within its spin time.
GraphSnapshot list_graph(
  const Arguments & args, bool with_endpoints, const std::string & lifecycle_node = "");

/// The daemon's reply to "nodes" or "graph", and back.
std::string encode_snapshot(const GraphSnapshot & snapshot, bool with_endpoints);
bool decode_snapshot(const std::string & text, GraphSnapshot & snapshot);

/// The daemon process: serves requests on `listen_fd` until stopped, signalled or idle.
int serve_daemon(int listen_fd, std::chrono::seconds idle_timeout);

ExitCode daemon_start(const Arguments & args);
ExitCode daemon_stop(const Arguments & args);
ExitCode daemon_status(const Arguments & args);

}  // namespace ros2cli

#endif  // ROS2_COMPAT__TOOLS__DAEMON_HPP_
