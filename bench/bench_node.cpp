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
// Benchmark helper with three modes:
//   idle      a node with three services and a 1 s timer, spinning until SIGINT
//   server    serves /bench/get_state until SIGINT
//   client N  calls /bench/get_state N times, one after another, and prints the round trips

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"

using GetState = lifecycle_msgs::srv::GetState;

int main(int argc, char ** argv)
{
  rclcpp::init(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "idle";
  auto node = std::make_shared<rclcpp::Node>("bench_" + mode);
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 4);
  executor.add_node(node);

  if (mode == "idle" || mode == "server") {
    auto get_state = node->create_service<GetState>(
      "/bench/get_state",
      [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
        res->current_state.id = 3;
        res->current_state.label = "active";
      });
    auto change_state = node->create_service<lifecycle_msgs::srv::ChangeState>(
      "bench/change_state",
      [](
        const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Request>,
        std::shared_ptr<lifecycle_msgs::srv::ChangeState::Response> res) { res->success = true; });
    auto transitions = node->create_service<lifecycle_msgs::srv::GetAvailableTransitions>(
      "bench/get_available_transitions",
      [](
        const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request>,
        std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response>) {});
    auto timer = node->create_wall_timer(std::chrono::seconds(1), []() {});
    executor.spin();
    rclcpp::shutdown();
    return 0;
  }

  const int calls = argc > 2 ? std::atoi(argv[2]) : 1000;
  auto client = node->create_client<GetState>("/bench/get_state");
  std::thread spinner([&executor]() { executor.spin(); });
  if (!client->wait_for_service(std::chrono::seconds(20))) {
    std::fprintf(stderr, "bench: no server\n");
    rclcpp::shutdown();
    spinner.join();
    return 1;
  }
  std::vector<double> round_trips_us;
  for (int i = 0; i < calls && rclcpp::ok(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto future = client->async_send_request(std::make_shared<GetState::Request>());
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::fprintf(stderr, "bench: call %d timed out\n", i);
      continue;
    }
    round_trips_us.push_back(
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  rclcpp::shutdown();
  spinner.join();
  if (round_trips_us.empty()) {
    return 1;
  }
  std::sort(round_trips_us.begin(), round_trips_us.end());
  auto at = [&](double q) {
    return round_trips_us[std::min(
      round_trips_us.size() - 1,
      static_cast<size_t>(q * static_cast<double>(round_trips_us.size())))];
  };
  std::printf(
    "service round trip over %zu calls: median %.0f us, p99 %.0f us, max %.0f us\n",
    round_trips_us.size(), at(0.5), at(0.99), round_trips_us.back());
  return 0;
}
