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

// Code written against real rclcpp leans on what its umbrella headers bring in: this file
// includes nothing else on purpose, so that it only builds where they bring in as much.
// Built against real ROS 2 too.

#include <gtest/gtest.h>

#include "rcl_interfaces/srv/list_parameters.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

namespace
{

using rcl_interfaces::srv::ListParameters;

TEST(UmbrellaHeaders, BringInTheStandardLibraryCodeUses)
{
  std::set<std::string> seen;
  std::ostringstream text;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
  std::promise<int> promise;
  std::thread worker([&promise]() { promise.set_value(7); });
  worker.join();
  text << std::setw(3) << promise.get_future().get();
  seen.insert(text.str());
  std::shared_mutex lock;
  std::unordered_set<int> numbers{1, 2, 3};
  EXPECT_EQ(std::accumulate(numbers.begin(), numbers.end(), 0), 6);
  std::shared_lock<std::shared_mutex> reading(lock);
  EXPECT_EQ(*seen.begin(), "  7");
}

class ParameterClientTest : public ::testing::Test
{
protected:
  void SetUp() override { rclcpp::init(0, nullptr); }
  void TearDown() override { rclcpp::shutdown(); }
};

TEST_F(ParameterClientTest, ClientOfAnRclInterfacesServiceListsTheParameters)
{
  auto node = std::make_shared<rclcpp_lifecycle::LifecycleNode>("listed_node");
  node->declare_parameter("rate", 5);
  auto caller = std::make_shared<rclcpp::Node>("caller");
  rclcpp::Client<ListParameters>::SharedPtr client =
    caller->create_client<ListParameters>("/listed_node/list_parameters");
  rclcpp::executors::SingleThreadedExecutor executor;
  executor.add_node(node->get_node_base_interface());
  executor.add_node(caller);
  ASSERT_TRUE(client->wait_for_service(std::chrono::seconds(10)));
  auto future = client->async_send_request(std::make_shared<ListParameters::Request>());
  ASSERT_EQ(
    executor.spin_until_future_complete(future, std::chrono::seconds(10)),
    rclcpp::FutureReturnCode::SUCCESS);
  const std::vector<std::string> names = future.get()->result.names;
  EXPECT_NE(std::find(names.begin(), names.end(), "rate"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "use_sim_time"), names.end());
}

}  // namespace
