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

// The daemon of the `ros2` substitute. `ros2` starts it with the socket it bound (--fd); run by
// hand it binds the socket of its DDS setting itself.
//   _ros2_daemon [--fd N] [--timeout SECONDS]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "daemon.hpp"

int main(int argc, char ** argv)
{
  int fd = -1;
  long timeout = ros2cli::kDaemonIdleTimeout.count();  // NOLINT(runtime/int)
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    char * end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);  // NOLINT(runtime/int)
    if (*end != '\0' || value < 0 || (option != "--fd" && option != "--timeout")) {
      std::fprintf(stderr, "usage: _ros2_daemon [--fd N] [--timeout SECONDS]\n");
      return 2;
    }
    if (option == "--fd") {
      fd = static_cast<int>(value);
    } else {
      timeout = value;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: _ros2_daemon [--fd N] [--timeout SECONDS]\n");
    return 2;
  }
  if (fd < 0) {
    fd = ros2cli::bind_daemon_socket(ros2cli::daemon_socket_name());
    if (fd == -EADDRINUSE) {
      std::fprintf(stderr, "The daemon is already running\n");
      return 1;
    }
    if (fd < 0) {
      std::fprintf(stderr, "cannot listen: %s\n", std::strerror(-fd));
      return 1;
    }
  }
  try {
    return ros2cli::serve_daemon(fd, std::chrono::seconds(timeout));
  } catch (const std::exception & e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
