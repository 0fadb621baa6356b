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

// Destroying what a spinning executor waits on. Real rclcpp keeps raw pointers to callback-group
// guard conditions and may end the process at random; the stand-in ends it every time, with a
// message naming the entity, and stays quiet for the orders that are safe.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetState;

namespace
{

/// A node "/held" with what a SleepClient owns (a reentrant group and two clients in it) and a
/// service in that group, spun by an executor that has answered one call, so that it holds
/// everything in its wait set.
struct HeldGraph
{
  HeldGraph()
  {
    node = std::make_shared<rclcpp::Node>("held");
    group = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant);
    service = node->create_service<GetState>(
      "held/get_state",
      [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
        res->current_state.label = "held";
      },
      rmw_qos_profile_services_default, group);
    get_state =
      node->create_client<GetState>("held/get_state", rmw_qos_profile_services_default, group);
    change_state = node->create_client<ChangeState>(
      "held/change_state", rmw_qos_profile_services_default, group);
    events = node->create_subscription<lifecycle_msgs::msg::TransitionEvent>(
      "held/transition_event", rclcpp::QoS(10),
      [](const lifecycle_msgs::msg::TransitionEvent::SharedPtr) {});
    executor =
      std::make_unique<rclcpp::executors::MultiThreadedExecutor>(rclcpp::ExecutorOptions(), 2);
    executor->add_node(node);
    spinner = std::make_unique<test_support::BackgroundSpinner>(*executor);
    if (!get_state->wait_for_service(10s)) {
      std::abort();
    }
    auto future = get_state->async_send_request(std::make_shared<GetState::Request>());
    if (future.wait_for(10s) != std::future_status::ready) {
      std::abort();
    }
  }

  // The SleepClient part, destroyed as the class destroys its members.
  void DestroyOwner()
  {
    change_state.reset();
    get_state.reset();
    group.reset();
  }

  void DestroyAll()
  {
    events.reset();
    service.reset();
    DestroyOwner();
    node.reset();
  }

  rclcpp::Node::SharedPtr node;
  rclcpp::CallbackGroup::SharedPtr group;
  rclcpp::Service<GetState>::SharedPtr service;
  rclcpp::Client<GetState>::SharedPtr get_state;
  rclcpp::Client<ChangeState>::SharedPtr change_state;
  rclcpp::Subscription<lifecycle_msgs::msg::TransitionEvent>::SharedPtr events;
  std::unique_ptr<rclcpp::executors::MultiThreadedExecutor> executor;
  std::unique_ptr<test_support::BackgroundSpinner> spinner;
};

struct Case
{
  const char * name;
  std::function<void(HeldGraph &)> act;
  // The message of the abort; empty: the process must carry on and exit normally.
  std::string message;
};

const char kHeld[] = " destroyed while a spinning executor waits on it";

const std::vector<Case> & Cases()
{
  static const std::vector<Case> cases = {
    {"client", [](HeldGraph & g) { g.get_state.reset(); },
     "client of service '/held/get_state' in a reentrant callback group of node '/held'" +
       std::string(kHeld)},
    {"service", [](HeldGraph & g) { g.service.reset(); },
     "service '/held/get_state' in a reentrant callback group of node '/held'" +
       std::string(kHeld)},
    {"subscription", [](HeldGraph & g) { g.events.reset(); },
     "subscription '/held/transition_event' in a mutually exclusive callback group of node "
     "'/held'" +
       std::string(kHeld)},
    {"group", [](HeldGraph & g) { g.group.reset(); },
     "\\[FATAL\\] \\[rclcpp\\]: reentrant callback group of node '/held'" + std::string(kHeld)},
    {"owner of a group and its clients", [](HeldGraph & g) { g.DestroyOwner(); },
     "client of service '/held/change_state' in a reentrant callback group of node '/held'" +
       std::string(kHeld)},
    // The safe orders.
    {"after the executor stopped",
     [](HeldGraph & g) {
       g.spinner.reset();
       g.DestroyAll();
     },
     ""},
    {"after the node left the spinning executor",
     [](HeldGraph & g) {
       g.executor->remove_node(g.node);
       g.DestroyAll();
     },
     ""},
    {"after the executor is gone",
     [](HeldGraph & g) {
       g.spinner.reset();
       g.executor.reset();
       g.DestroyAll();
     },
     ""},
    {"while the context shuts down",
     [](HeldGraph & g) {
       rclcpp::shutdown();
       g.DestroyAll();
     },
     ""},
  };
  return cases;
}

class ExecutorDestroyTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // Each case runs in a fresh child process of this binary, not in a fork of a DDS process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Each statement runs in a child: init, build the graph, act, and (for the safe orders) finish
// the process normally through static destruction.
void RunCase(const Case & c)
{
  const char * argv[] = {"executor_destroy_test"};
  rclcpp::init(1, argv);
  {
    HeldGraph graph;
    c.act(graph);
  }
  std::exit(0);
}

TEST_F(ExecutorDestroyTest, destroying_what_a_spinning_executor_holds_aborts_with_its_name)
{
  for (const auto & c : Cases()) {
    if (c.message.empty()) {
      continue;
    }
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(RunCase(c), c.message);
  }
}

TEST_F(ExecutorDestroyTest, safe_orders_stay_quiet)
{
  for (const auto & c : Cases()) {
    if (!c.message.empty()) {
      continue;
    }
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(RunCase(c), ::testing::ExitedWithCode(0), "") << c.name;
  }
}

TEST_F(ExecutorDestroyTest, node_never_added_is_destroyed_quietly_with_its_entities)
{
  EXPECT_EXIT(
    {
      const char * argv[] = {"executor_destroy_test"};
      rclcpp::init(1, argv);
      {
        rclcpp::executors::SingleThreadedExecutor executor;
        auto other = std::make_shared<rclcpp::Node>("spun");
        executor.add_node(other);
        test_support::BackgroundSpinner spinner(executor);
        auto node = std::make_shared<rclcpp::Node>("never_added");
        auto group = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant);
        auto client =
          node->create_client<GetState>("x/get_state", rmw_qos_profile_services_default, group);
        client.reset();
        group.reset();
        node.reset();
      }
      std::exit(0);
    },
    ::testing::ExitedWithCode(0), "");
}

}  // namespace
