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

// The demo lifecycle node as a process of its own (see demo_lifecycle_node.hpp).

#include <exception>
#include <memory>

#include "demo_lifecycle_node.hpp"
#include "rclcpp/rclcpp.hpp"

int main(int argc, char ** argv)
{
  std::shared_ptr<sleep_manager_demo::DemoLifecycleNode> node;
  try {
    rclcpp::init(argc, argv);
    node = std::make_shared<sleep_manager_demo::DemoLifecycleNode>();
  } catch (const std::exception & e) {
    RCLCPP_FATAL(rclcpp::get_logger("demo_lifecycle_node"), "%s", e.what());
    rclcpp::shutdown();
    return 1;
  }

  node->go_to_start_state();

  // More than one thread, so that callback groups, not the executor, decide what may overlap.
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node->get_node_base_interface());
  executor.spin();
  rclcpp::shutdown();
  return 0;
}
