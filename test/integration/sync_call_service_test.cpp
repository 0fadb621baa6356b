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

// The blocking service call against real services: answers, a missing server, a server that
// never answers, and a null client.

#include <gtest/gtest.h>
#include <rcutils/logging.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "log_capture.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "ros_suite.hpp"
#include "util_lifecycle/services_qos.hpp"
#include "util_lifecycle/sync_call_service.hpp"

namespace
{

using namespace std::chrono_literals;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetState;
using sleep_manage::SyncCallService;

class SyncCall : public test_support::RosSuite
{
protected:
  void SetUp() override
  {
    caller_ =
      std::make_shared<rclcpp_lifecycle::LifecycleNode>("caller", rclcpp::NodeOptions(), false);
    server_ = std::make_shared<rclcpp::Node>("server");
    group_ = caller_->create_callback_group(rclcpp::CallbackGroupType::Reentrant, true);
    executor_ = std::make_unique<rclcpp::executors::MultiThreadedExecutor>(
      rclcpp::ExecutorOptions(), 4, true);
  }

  /// Spins until the result goes. Hold it in a local made after the test's services and
  /// clients, so the executor stops before they are destroyed (real rclcpp may crash otherwise).
  [[nodiscard]] std::unique_ptr<test_support::BackgroundSpinner> Spin()
  {
    executor_->add_node(caller_->get_node_base_interface());
    executor_->add_node(server_->get_node_base_interface());
    return std::make_unique<test_support::BackgroundSpinner>(*executor_);
  }

  template <typename ServiceT>
  typename rclcpp::Client<ServiceT>::SharedPtr Client(const std::string & name)
  {
    return caller_->create_client<ServiceT>(name, sleep_manage::ServicesQos(), group_);
  }

  std::shared_ptr<rclcpp_lifecycle::LifecycleNode> caller_;
  std::shared_ptr<rclcpp::Node> server_;
  rclcpp::CallbackGroup::SharedPtr group_;
  std::unique_ptr<rclcpp::executors::MultiThreadedExecutor> executor_;
  test_support::LogCapture logs_;
};

TEST_F(SyncCall, DeliveredAnswerIsSuccessWhateverItSays)
{
  std::atomic<int> calls{0};
  auto service = server_->create_service<ChangeState>(
    "refuser/change_state", [&](
                              const std::shared_ptr<ChangeState::Request> request,
                              std::shared_ptr<ChangeState::Response> response) {
      ++calls;
      response->success = request->transition.id == 3 ? false : true;
    });
  auto client = Client<ChangeState>("refuser/change_state");
  const auto spinning = Spin();

  auto request = std::make_shared<ChangeState::Request>();
  request->transition.id = 3;
  std::shared_ptr<ChangeState::Response> response;
  EXPECT_TRUE(SyncCallService(client, request, response, caller_));
  ASSERT_NE(response, nullptr);
  EXPECT_FALSE(response->success);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(logs_.Lines().empty());
}

TEST_F(SyncCall, NullClientIsRefusedWithoutACall)
{
  const auto spinning = Spin();
  auto request = std::make_shared<GetState::Request>();
  auto slot = std::make_shared<GetState::Response>();
  auto response = slot;
  EXPECT_FALSE(SyncCallService(rclcpp::Client<GetState>::SharedPtr(), request, response, caller_));
  EXPECT_EQ(response, slot);
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 101400001, SyncCallService client is nullptr", RCUTILS_LOG_SEVERITY_ERROR),
    1u);
}

TEST_F(SyncCall, MissingServerIsReportedAfterOneSecond)
{
  auto client = Client<GetState>("nobody/get_state");
  const auto spinning = Spin();
  auto request = std::make_shared<GetState::Request>();
  auto slot = std::make_shared<GetState::Response>();
  auto response = slot;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SyncCallService(client, request, response, caller_));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 8s);
  EXPECT_EQ(response, slot);
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 101400002, Server:/nobody/get_state not exist", RCUTILS_LOG_SEVERITY_ERROR),
    1u);
}

TEST_F(SyncCall, UnansweredRequestIsForgottenAndItsLateAnswerGoesNowhere)
{
  std::mutex mutex;
  std::vector<rmw_request_id_t> held;
  std::atomic<bool> answer_at_once{false};
  rclcpp::Service<GetState>::SharedPtr service;
  service = server_->create_service<GetState>(
    "mute/get_state",
    [&](const std::shared_ptr<rmw_request_id_t> header, const std::shared_ptr<GetState::Request>) {
      if (answer_at_once.load()) {
        GetState::Response response;
        response.current_state.id = 3;
        response.current_state.label = "fresh";
        service->send_response(*header, response);
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      held.push_back(*header);
    });
  auto client = Client<GetState>("mute/get_state");
  const auto spinning = Spin();

  auto request = std::make_shared<GetState::Request>();
  std::shared_ptr<GetState::Response> response;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SyncCallService(client, request, response, caller_));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9500ms);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(
    logs_.Count(
      "ErrorCode: 101400003, SyncCallService server:/mute/get_state timeout",
      RCUTILS_LOG_SEVERITY_ERROR),
    1u);
  EXPECT_EQ(client->prune_pending_requests(), 0u);

  // The late answer arrives, then a new call must get its own answer, not the stale one. Both
  // leave on the service's one reply writer, reliable and in order: the late one comes first,
  // however slow the machine.
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(held.size(), 1u);
    GetState::Response late;
    late.current_state.id = 1;
    late.current_state.label = "stale";
    service->send_response(held.front(), late);
  }
  answer_at_once = true;
  EXPECT_TRUE(SyncCallService(client, request, response, caller_));
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->current_state.label, "fresh");
  EXPECT_EQ(client->prune_pending_requests(), 0u);
}

}  // namespace
