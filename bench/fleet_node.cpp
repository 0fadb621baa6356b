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

// One process of a fleet-shaped graph (scale_bench.sh):
//   fleet_node PREFIX COUNT DELAY_MS THREADS
// COUNT lifecycle nodes PREFIX0 .. PREFIX<COUNT-1>, configured (inactive), whose activate and
// deactivate each take DELAY_MS; THREADS executor threads, so that the nodes of one stage in
// this process transition side by side. Prints "fleet_node: COUNT nodes up" once all are made.

#include <algorithm>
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

class FleetNode : public rclcpp_lifecycle::LifecycleNode
{
public:
  FleetNode(const std::string & name, int delay_ms)
  : rclcpp_lifecycle::LifecycleNode(name), delay_(delay_ms)
  {
  }

  CallbackReturn on_activate(const rclcpp_lifecycle::State & previous) override
  {
    std::this_thread::sleep_for(delay_);
    return rclcpp_lifecycle::LifecycleNode::on_activate(previous);
  }

  CallbackReturn on_deactivate(const rclcpp_lifecycle::State & previous) override
  {
    std::this_thread::sleep_for(delay_);
    return rclcpp_lifecycle::LifecycleNode::on_deactivate(previous);
  }

private:
  std::chrono::milliseconds delay_;
};

}  // namespace

int main(int argc, char ** argv)
{
  const auto args = rclcpp::init_and_remove_ros_arguments(argc, argv);
  if (args.size() != 5) {
    std::fprintf(stderr, "usage: fleet_node PREFIX COUNT DELAY_MS THREADS\n");
    rclcpp::shutdown();
    return 2;
  }
  const std::string prefix = args[1];
  const int count = std::atoi(args[2].c_str());
  const int delay_ms = std::atoi(args[3].c_str());
  const int threads = std::max(2, std::atoi(args[4].c_str()));
  rclcpp::executors::MultiThreadedExecutor executor(
    rclcpp::ExecutorOptions(), static_cast<size_t>(threads));
  std::vector<std::shared_ptr<FleetNode>> nodes;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(std::make_shared<FleetNode>(prefix + std::to_string(i), delay_ms));
    nodes.back()->configure();
    executor.add_node(nodes.back()->get_node_base_interface());
  }
  std::printf("fleet_node: %d nodes up\n", count);
  std::fflush(stdout);
  executor.spin();
  rclcpp::shutdown();
  return 0;
}
