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

// Many plain lifecycle nodes in one process, for benchmarks of large graphs (a real robot hosts
// several managed nodes per process; one participant per node would not fit a domain):
//
//   lifecycle_pack DELAY_MS NAME...
//
// Every node is configured (inactive) once started; its activation and deactivation take
// DELAY_MS each. Logs "ready: N nodes" once all are inactive, and nothing per transition.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

namespace
{

using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;

class PackedNode : public rclcpp_lifecycle::LifecycleNode
{
public:
  PackedNode(const std::string & name, std::chrono::milliseconds delay)
  : rclcpp_lifecycle::LifecycleNode(name), delay_(delay)
  {
  }

  CallbackReturn on_configure(const rclcpp_lifecycle::State &) override
  {
    return CallbackReturn::SUCCESS;
  }

  CallbackReturn on_activate(const rclcpp_lifecycle::State &) override
  {
    std::this_thread::sleep_for(delay_);
    return CallbackReturn::SUCCESS;
  }

  CallbackReturn on_deactivate(const rclcpp_lifecycle::State &) override
  {
    std::this_thread::sleep_for(delay_);
    return CallbackReturn::SUCCESS;
  }

private:
  std::chrono::milliseconds delay_;
};

}  // namespace

int main(int argc, char ** argv)
{
  std::vector<std::string> args = rclcpp::init_and_remove_ros_arguments(argc, argv);
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: lifecycle_pack DELAY_MS NAME...\n");
    rclcpp::shutdown();
    return 2;
  }
  const std::chrono::milliseconds delay(std::atoi(args[1].c_str()));
  std::vector<std::shared_ptr<PackedNode>> nodes;
  // One thread per node: a stage may drive all of them at once, each blocking for its delay.
  rclcpp::executors::MultiThreadedExecutor executor(
    rclcpp::ExecutorOptions(), std::max<size_t>(2, args.size() - 2));
  for (size_t i = 2; i < args.size(); ++i) {
    nodes.push_back(std::make_shared<PackedNode>(args[i], delay));
    nodes.back()->configure();
    executor.add_node(nodes.back()->get_node_base_interface());
  }
  RCLCPP_INFO(rclcpp::get_logger("lifecycle_pack"), "ready: %zu nodes", nodes.size());
  executor.spin();
  rclcpp::shutdown();
  return 0;
}
