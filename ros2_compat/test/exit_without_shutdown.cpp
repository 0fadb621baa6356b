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

// Ends without rclcpp::shutdown(), as some programs do: "return" returns from main with the
// node gone, "keep_node" leaves a node with its services alive until static destruction.

#include <cstdio>
#include <cstring>
#include <memory>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

int main(int argc, char ** argv)
{
  const bool keep_node = argc > 1 && std::strcmp(argv[1], "keep_node") == 0;
  rclcpp::init(argc, argv);
  auto node = std::make_shared<rclcpp_lifecycle::LifecycleNode>("exit_without_shutdown");
  std::printf("reached %s\n", node->configure().label().c_str());
  std::fflush(stdout);
  if (keep_node) {
    static std::shared_ptr<rclcpp_lifecycle::LifecycleNode> kept;
    kept = node;
  }
  return 0;
}
