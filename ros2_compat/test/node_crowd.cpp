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

// A crowd for the graph: `node_crowd PREFIX COUNT` serves COUNT plain nodes PREFIX0.. (each with
// its parameter services) from one participant, and prints "crowd up" once all are made.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "rclcpp/rclcpp.hpp"

int main(int argc, char ** argv)
{
  const auto args = rclcpp::init_and_remove_ros_arguments(argc, argv);
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: node_crowd PREFIX COUNT\n");
    return 2;
  }
  rclcpp::executors::SingleThreadedExecutor executor;
  std::vector<rclcpp::Node::SharedPtr> nodes;
  for (int i = 0; i < std::atoi(args[2].c_str()); ++i) {
    nodes.push_back(std::make_shared<rclcpp::Node>(args[1] + std::to_string(i)));
    executor.add_node(nodes.back());
  }
  std::printf("crowd up\n");
  std::fflush(stdout);
  executor.spin();
  rclcpp::shutdown();
  return 0;
}
