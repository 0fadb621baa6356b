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

// One change_state request from a process of its own, as `ros2 service call` sends it (a node of
// its own that finds the service, calls it once and ends), for tests that send hundreds: the
// Python CLI costs about a second of a core per call.
//
//   change_state_call SERVICE TRANSITION_ID [TIMEOUT_S]
//
// Prints "success=true" or "success=false" once answered and exits 0; exits 1 when the service
// is not found or does not answer within the timeout (default 60 s), 2 on bad arguments.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/srv/change_state.hpp"
#include "rclcpp/rclcpp.hpp"

int main(int argc, char ** argv)
{
  rclcpp::init(argc, argv);
  const std::vector<std::string> args = rclcpp::remove_ros_arguments(argc, argv);
  char * end = nullptr;
  const int64_t id = args.size() >= 3 ? std::strtoll(args[2].c_str(), &end, 10) : -1;
  const double seconds = args.size() >= 4 ? std::strtod(args[3].c_str(), nullptr) : 60.0;
  if (
    args.size() < 3 || args.size() > 4 || args[2].empty() || *end != '\0' || id < 0 || id > 255 ||
    seconds <= 0) {
    std::fprintf(stderr, "usage: change_state_call SERVICE TRANSITION_ID [TIMEOUT_S]\n");
    rclcpp::shutdown();
    return 2;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds));
  int status = 1;
  {
    // Hidden, as the CLI's own node: listings in the test stay as they were.
    auto node = std::make_shared<rclcpp::Node>("_change_state_call_" + std::to_string(::getpid()));
    auto client = node->create_client<lifecycle_msgs::srv::ChangeState>(args[1]);
    bool found = false;
    while (!found && rclcpp::ok() && std::chrono::steady_clock::now() < deadline) {
      found = client->wait_for_service(std::chrono::milliseconds(100));
    }
    if (found) {
      auto request = std::make_shared<lifecycle_msgs::srv::ChangeState::Request>();
      request->transition.id = static_cast<uint8_t>(id);
      auto pending = client->async_send_request(request);
      const auto left = deadline - std::chrono::steady_clock::now();
      if (
        rclcpp::spin_until_future_complete(node, pending, left) ==
        rclcpp::FutureReturnCode::SUCCESS) {
        std::printf("success=%s\n", pending.get()->success ? "true" : "false");
        status = 0;
      } else {
        std::fprintf(stderr, "change_state_call: no answer from %s\n", args[1].c_str());
      }
    } else {
      std::fprintf(stderr, "change_state_call: %s not found\n", args[1].c_str());
    }
  }
  rclcpp::shutdown();
  return status;
}
