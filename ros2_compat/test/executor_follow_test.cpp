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
// What an executor serves of entities made after it started waiting: every executor kind, for a
// node added whole and for a callback group added on its own. Built against real ROS 2 too.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp/version.h"
#include "util_lifecycle/services_qos.hpp"

using namespace std::chrono_literals;
using GetState = lifecycle_msgs::srv::GetState;

namespace
{

enum class Kind
{
  kSingle,
  kMulti,
  kStatic
};

std::shared_ptr<rclcpp::Executor> make_executor(Kind kind)
{
  switch (kind) {
    case Kind::kSingle:
      return std::make_shared<rclcpp::executors::SingleThreadedExecutor>();
    case Kind::kMulti:
      return std::make_shared<rclcpp::executors::MultiThreadedExecutor>(
        rclcpp::ExecutorOptions(), 2);
    case Kind::kStatic:
      return std::make_shared<rclcpp::executors::StaticSingleThreadedExecutor>();
  }
  return nullptr;
}

// A one-shot timer in `group`: `ran` is ready once an executor has served it, after which the
// executor waits with nothing else due.
struct WaitingMarker
{
  WaitingMarker(rclcpp::Node & node, const rclcpp::CallbackGroup::SharedPtr & group)
  {
    auto done = std::make_shared<std::promise<void>>();
    ran = done->get_future();
    auto fired = std::make_shared<std::atomic<bool>>(false);
    auto self = std::make_shared<std::weak_ptr<rclcpp::TimerBase>>();
    timer = node.create_wall_timer(
      1ms,
      [done, fired, self]() {
        if (auto me = self->lock()) {
          me->cancel();
        }
        if (!fired->exchange(true)) {
          done->set_value();
        }
      },
      group);
    *self = timer;
  }

  rclcpp::TimerBase::SharedPtr timer;
  std::future<void> ran;
};

const char * kind_name(Kind kind)
{
  switch (kind) {
    case Kind::kSingle:
      return "single";
    case Kind::kMulti:
      return "multi";
    case Kind::kStatic:
      return "static";
  }
  return "?";
}

class ExecutorFollowTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    rclcpp::init(0, nullptr);
    server_node_ = std::make_shared<rclcpp::Node>("follow_server");
    service_ = server_node_->create_service<GetState>(
      "follow_state",
      [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> response) {
        response->current_state.label = "served";
      });
    server_executor_ = std::make_shared<rclcpp::executors::SingleThreadedExecutor>();
    server_executor_->add_node(server_node_);
    server_spinner_ = std::make_unique<test_support::BackgroundSpinner>(*server_executor_);
  }

  static void TearDownTestSuite()
  {
    server_spinner_.reset();
    server_executor_.reset();
    service_.reset();
    server_node_.reset();
    rclcpp::shutdown();
  }

  static rclcpp::Node::SharedPtr server_node_;
  static rclcpp::Service<GetState>::SharedPtr service_;
  static std::shared_ptr<rclcpp::Executor> server_executor_;
  static std::unique_ptr<test_support::BackgroundSpinner> server_spinner_;
};

rclcpp::Node::SharedPtr ExecutorFollowTest::server_node_;
rclcpp::Service<GetState>::SharedPtr ExecutorFollowTest::service_;
std::shared_ptr<rclcpp::Executor> ExecutorFollowTest::server_executor_;
std::unique_ptr<test_support::BackgroundSpinner> ExecutorFollowTest::server_spinner_;

}  // namespace

// The executor is first seen waiting (a one-shot timer in the group ran, nothing else is due),
// then a client or timer is made in the same group: it must be served without anything else
// waking the executor.
TEST_F(ExecutorFollowTest, entities_made_while_the_executor_waits_are_served)
{
  enum class Entity
  {
    kClient,
    kTimer
  };
  struct Case
  {
    Kind kind;
    bool group_added_alone;  // add_callback_group, else add_node
    Entity entity;
  };
  std::vector<Case> cases;
  for (Kind kind : {Kind::kSingle, Kind::kMulti, Kind::kStatic}) {
    for (bool alone : {false, true}) {
      for (Entity entity : {Entity::kClient, Entity::kTimer}) {
        cases.push_back({kind, alone, entity});
      }
    }
  }
  int index = 0;
  for (const auto & c : cases) {
    const std::string label = std::string(kind_name(c.kind)) +
                              (c.group_added_alone ? " group" : " node") +
                              (c.entity == Entity::kClient ? " client" : " timer");
    SCOPED_TRACE(label);
    auto node = std::make_shared<rclcpp::Node>("follow_" + std::to_string(index++));
    auto group = node->create_callback_group(
      rclcpp::CallbackGroupType::MutuallyExclusive, !c.group_added_alone);
    auto executor = make_executor(c.kind);
    if (c.group_added_alone) {
      executor->add_callback_group(group, node->get_node_base_interface());
    } else {
      executor->add_node(node);
    }
    WaitingMarker marker(*node, group);
    std::promise<void> timer_ran;
    bool timer_ran_once = false;
    rclcpp::TimerBase::SharedPtr late_timer;
    rclcpp::Client<GetState>::SharedPtr client;
    test_support::BackgroundSpinner spinner(*executor);
    ASSERT_EQ(marker.ran.wait_for(10s), std::future_status::ready);

    if (c.entity == Entity::kClient) {
      client = node->create_client<GetState>("follow_state", sleep_manage::ServicesQos(), group);
      ASSERT_TRUE(client->wait_for_service(10s));
      auto future = client->async_send_request(std::make_shared<GetState::Request>());
      ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(future.get()->current_state.label, "served");
    } else {
      late_timer = node->create_wall_timer(
        1ms,
        [&]() {
          if (!timer_ran_once) {
            timer_ran_once = true;
            timer_ran.set_value();
          }
        },
        group);
      EXPECT_EQ(timer_ran.get_future().wait_for(10s), std::future_status::ready);
    }
    spinner.Stop();
  }
}

TEST_F(ExecutorFollowTest, executors_list_the_groups_they_were_given)
{
  struct Case
  {
    Kind kind;
    bool marked_after_removal;
  };
  // Humble's static executor never clears the mark of a group it lets go of, so the group
  // cannot be added to another executor; Jazzy's (rclcpp 28) does.
  constexpr bool kStaticKeepsMark = !RCLCPP_VERSION_GTE(28, 0, 0);
  const Case cases[] = {
    {Kind::kSingle, false}, {Kind::kMulti, false}, {Kind::kStatic, kStaticKeepsMark}};
  for (const auto & c : cases) {
    SCOPED_TRACE(kind_name(c.kind));
    auto node = std::make_shared<rclcpp::Node>(std::string("listed_") + kind_name(c.kind));
    auto alone = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant, false);
    auto executor = make_executor(c.kind);
    executor->add_node(node);
    executor->add_callback_group(alone, node->get_node_base_interface());
    auto contains = [](
                      const std::vector<rclcpp::CallbackGroup::WeakPtr> & groups,
                      const rclcpp::CallbackGroup::SharedPtr & group) {
      return std::any_of(
        groups.begin(), groups.end(), [&group](const auto & weak) { return weak.lock() == group; });
    };
    const auto manual = executor->get_manually_added_callback_groups();
    EXPECT_EQ(manual.size(), 1u);
    EXPECT_TRUE(contains(manual, alone));
    const auto automatic = executor->get_automatically_added_callback_groups_from_nodes();
    EXPECT_TRUE(contains(automatic, node->get_node_base_interface()->get_default_callback_group()));
    EXPECT_FALSE(contains(automatic, alone));
    EXPECT_EQ(executor->get_all_callback_groups().size(), manual.size() + automatic.size());

    executor->remove_callback_group(alone);
    EXPECT_TRUE(executor->get_manually_added_callback_groups().empty());
    EXPECT_EQ(alone->get_associated_with_executor_atomic().load(), c.marked_after_removal);
    executor->remove_node(node);
  }
}

// A group outlives the executor it was added to; what the node adds to it later must not reach
// the executor that is gone.
TEST_F(ExecutorFollowTest, a_group_outlives_its_executor)
{
  for (Kind kind : {Kind::kSingle, Kind::kMulti, Kind::kStatic}) {
    SCOPED_TRACE(kind_name(kind));
    auto node = std::make_shared<rclcpp::Node>(std::string("outliving_") + kind_name(kind));
    auto group = node->create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, false);
    {
      auto executor = make_executor(kind);
      executor->add_callback_group(group, node->get_node_base_interface());
      executor->spin_some();
    }
    auto timer = node->create_wall_timer(
      1h, []() {}, group);
    auto client = node->create_client<GetState>("follow_state", sleep_manage::ServicesQos(), group);
    EXPECT_TRUE(client->wait_for_service(10s));
  }
}

// Several groups of one node added on their own share what follows the node: letting one of
// them go must not stop the others from seeing what the node makes in them later.
TEST_F(ExecutorFollowTest, groups_left_after_one_is_removed_still_follow_their_node)
{
  for (Kind kind : {Kind::kSingle, Kind::kMulti, Kind::kStatic}) {
    SCOPED_TRACE(kind_name(kind));
    auto node = std::make_shared<rclcpp::Node>(std::string("siblings_") + kind_name(kind));
    auto base = node->get_node_base_interface();
    auto removed = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant, false);
    auto kept = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant, false);
    auto other = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant, false);
    auto executor = make_executor(kind);
    executor->add_callback_group(removed, base);
    executor->add_callback_group(kept, base);
    executor->add_callback_group(other, base);
    WaitingMarker marker(*node, kept);
    test_support::BackgroundSpinner spinner(*executor);
    ASSERT_EQ(marker.ran.wait_for(10s), std::future_status::ready);
    executor->remove_callback_group(removed);

    auto client = node->create_client<GetState>("follow_state", sleep_manage::ServicesQos(), kept);
    ASSERT_TRUE(client->wait_for_service(10s));
    auto future = client->async_send_request(std::make_shared<GetState::Request>());
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get()->current_state.label, "served");
    spinner.Stop();
  }
}
