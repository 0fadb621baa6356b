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

// The demo lifecycle node as a component: the container's load reaches start_state before it
// returns, as the executable does before it spins.

#include "demo_lifecycle_node.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_components/register_node_macro.hpp"

namespace sleep_manager_demo
{

class DemoLifecycleComponent : public DemoLifecycleNode
{
public:
  explicit DemoLifecycleComponent(const rclcpp::NodeOptions & options) : DemoLifecycleNode(options)
  {
    go_to_start_state();
  }
};

}  // namespace sleep_manager_demo

RCLCPP_COMPONENTS_REGISTER_NODE(sleep_manager_demo::DemoLifecycleComponent)
