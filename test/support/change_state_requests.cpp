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

// A stream of change_state requests from one process, one after the other, for tests that send
// hundreds: a process per request, as `ros2 service call` makes, costs about a second of a core
// each in Python, and each new participant risks its answer (below).
//
//   change_state_requests NODE TIMEOUT_S TRANSITION_ID...
//
// Prints one line per request, "success=true" or "success=false" once answered, or
// "no answer" when none came within TIMEOUT_S, and stops at the first unanswered one. Exits 0
// when every request was answered, 1 otherwise, 2 on bad arguments.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

using Clock = std::chrono::steady_clock;

bool parse_id(const std::string & text, uint8_t & id)
{
  char * end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);  // NOLINT(runtime/int)
  if (text.empty() || *end != '\0' || value < 0 || value > 255) {
    return false;
  }
  id = static_cast<uint8_t>(value);
  return true;
}

template <typename ClientT>
bool wait_for(const ClientT & client, Clock::time_point deadline)
{
  while (rclcpp::ok() && Clock::now() < deadline) {
    if (client->wait_for_service(std::chrono::milliseconds(100))) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char ** argv)
{
  rclcpp::init(argc, argv);
  const std::vector<std::string> args = rclcpp::remove_ros_arguments(argc, argv);
  std::vector<uint8_t> ids;
  char * end = nullptr;
  const double seconds = args.size() >= 3 ? std::strtod(args[2].c_str(), &end) : 0.0;
  bool valid = args.size() >= 4 && end != nullptr && *end == '\0' && seconds > 0;
  for (size_t i = 3; valid && i < args.size(); ++i) {
    uint8_t id = 0;
    valid = parse_id(args[i], id);
    ids.push_back(id);
  }
  if (!valid) {
    std::fprintf(stderr, "usage: change_state_requests NODE TIMEOUT_S TRANSITION_ID...\n");
    rclcpp::shutdown();
    return 2;
  }
  const auto timeout =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  int status = 0;
  {
    // Hidden, as the CLI's own node: the test's listings stay as they were.
    auto node =
      std::make_shared<rclcpp::Node>("_change_state_requests_" + std::to_string(::getpid()));
    // Made before the get_state client on purpose, see the warm-up below.
    auto change = node->create_client<lifecycle_msgs::srv::ChangeState>(args[1] + "/change_state");
    auto get = node->create_client<lifecycle_msgs::srv::GetState>(args[1] + "/get_state");
    // A server drops its answer when it has not yet matched the caller's reply reader 100 ms
    // after the request (Cyclone's send_response), and `wait_for_service` sees only this side's
    // matches. Readers are announced in the order they are made, on one reliable stream, so a
    // get_state answer means the server already knows the change_state reply reader as well.
    // get_state changes nothing, so a lost answer is simply asked again.
    bool ready = false;
    const auto deadline = Clock::now() + timeout;
    while (!ready && wait_for(get, deadline) && wait_for(change, deadline)) {
      auto pending =
        get->async_send_request(std::make_shared<lifecycle_msgs::srv::GetState::Request>());
      ready = rclcpp::spin_until_future_complete(node, pending.future, std::chrono::seconds(1)) ==
              rclcpp::FutureReturnCode::SUCCESS;
      if (!ready) {
        get->remove_pending_request(pending);
      }
    }
    for (size_t i = 0; ready && i < ids.size(); ++i) {
      auto request = std::make_shared<lifecycle_msgs::srv::ChangeState::Request>();
      request->transition.id = ids[i];
      auto pending = change->async_send_request(request);
      ready = rclcpp::spin_until_future_complete(node, pending.future, timeout) ==
              rclcpp::FutureReturnCode::SUCCESS;
      if (ready) {
        std::printf("success=%s\n", pending.future.get()->success ? "true" : "false");
        std::fflush(stdout);
      }
    }
    if (!ready) {
      std::printf("no answer\n");
      status = 1;
    }
  }
  rclcpp::shutdown();
  return status;
}
