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
// Executor, callback-group and timer semantics of the stand-in, in one process over DDS.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "process_harness.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using GetState = lifecycle_msgs::srv::GetState;

namespace
{

// Counts how many callbacks run at the same time.
class ConcurrencyProbe
{
public:
  void enter()
  {
    const int now = ++running_;
    int seen = max_.load();
    while (now > seen && !max_.compare_exchange_weak(seen, now)) {
    }
    ++calls_;
  }
  void leave() { --running_; }
  int max() const { return max_.load(); }
  int calls() const { return calls_.load(); }

private:
  std::atomic<int> running_{0};
  std::atomic<int> max_{0};
  std::atomic<int> calls_{0};
};

class ExecutorTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"executor_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  /// Spins the nodes on a fresh executor until the result goes. Held in a local made after the
  /// test's entities, so the executor stops before they are destroyed (real rclcpp may crash
  /// otherwise).
  [[nodiscard]] std::unique_ptr<test_support::BackgroundSpinner> spin(
    const std::vector<rclcpp::Node::SharedPtr> & nodes)
  {
    executor_ =
      std::make_shared<rclcpp::executors::MultiThreadedExecutor>(rclcpp::ExecutorOptions(), 8);
    for (auto & node : nodes) {
      executor_->add_node(node);
    }
    return std::make_unique<test_support::BackgroundSpinner>(*executor_);
  }

  std::shared_ptr<rclcpp::executors::MultiThreadedExecutor> executor_;
};

// Sends n requests at once and waits for all answers.
int call_concurrently(const rclcpp::Client<GetState>::SharedPtr & client, int n)
{
  EXPECT_TRUE(client->wait_for_service(10s));
  std::vector<rclcpp::Client<GetState>::FutureAndRequestId> futures;
  for (int i = 0; i < n; ++i) {
    futures.push_back(client->async_send_request(std::make_shared<GetState::Request>()));
  }
  int answered = 0;
  for (auto & f : futures) {
    if (f.wait_for(20s) == std::future_status::ready) {
      ++answered;
    }
  }
  return answered;
}

}  // namespace

TEST_F(ExecutorTest, callback_group_types_decide_whether_handlers_overlap)
{
  struct Case
  {
    rclcpp::CallbackGroupType type;
    int expected_max_concurrency;
  };
  const Case cases[] = {
    {rclcpp::CallbackGroupType::Reentrant, 3},
    {rclcpp::CallbackGroupType::MutuallyExclusive, 1},
  };
  int index = 0;
  for (const auto & c : cases) {
    SCOPED_TRACE(index);
    auto server = std::make_shared<rclcpp::Node>("overlap_server_" + std::to_string(index));
    auto client_node = std::make_shared<rclcpp::Node>("overlap_client_" + std::to_string(index));
    auto probe = std::make_shared<ConcurrencyProbe>();
    auto group = server->create_callback_group(c.type);
    auto service = server->create_service<GetState>(
      "slow_state_" + std::to_string(index),
      [probe](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
        probe->enter();
        std::this_thread::sleep_for(400ms);
        res->current_state.id = 3;
        probe->leave();
      },
      rmw_qos_profile_services_default, group);
    auto client = client_node->create_client<GetState>("/slow_state_" + std::to_string(index));
    const auto spinning = spin({server, client_node});
    EXPECT_EQ(call_concurrently(client, 3), 3);
    EXPECT_EQ(probe->max(), c.expected_max_concurrency);
    ++index;
  }
}

TEST_F(ExecutorTest, handler_waiting_on_a_client_still_gets_its_answer)
{
  auto node = std::make_shared<rclcpp::Node>("nested_caller");
  auto reentrant = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant);
  auto inner = node->create_service<GetState>(
    "inner", [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
      res->current_state.id = 2;
      res->current_state.label = "inner";
    });
  auto inner_client =
    node->create_client<GetState>("inner", rmw_qos_profile_services_default, reentrant);
  auto outer = node->create_service<GetState>(
    "outer",
    [inner_client](
      const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
      auto future = inner_client->async_send_request(std::make_shared<GetState::Request>());
      if (future.wait_for(10s) == std::future_status::ready) {
        res->current_state = future.get()->current_state;
      }
    },
    rmw_qos_profile_services_default, reentrant);
  auto caller = std::make_shared<rclcpp::Node>("nested_test_client");
  auto outer_client = caller->create_client<GetState>("/outer");
  const auto spinning = spin({node, caller});
  ASSERT_TRUE(outer_client->wait_for_service(10s));
  ASSERT_TRUE(inner_client->wait_for_service(10s));
  auto future = outer_client->async_send_request(std::make_shared<GetState::Request>());
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get()->current_state.label, "inner");
}

TEST_F(ExecutorTest, timer_in_default_group_never_overlaps_itself)
{
  auto node = std::make_shared<rclcpp::Node>("slow_timer");
  ConcurrencyProbe probe;
  auto timer = node->create_wall_timer(10ms, [&probe]() {
    probe.enter();
    std::this_thread::sleep_for(60ms);
    probe.leave();
  });
  const auto spinning = spin({node});
  std::this_thread::sleep_for(700ms);
  timer->cancel();
  EXPECT_EQ(probe.max(), 1);
  EXPECT_GE(probe.calls(), 3);
}

TEST_F(ExecutorTest, timer_period_cancel_and_reset)
{
  auto node = std::make_shared<rclcpp::Node>("timer_node");
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> ticks;
  const auto period = 200ms;
  auto timer = node->create_wall_timer(period, [&]() {
    std::lock_guard<std::mutex> lock(mutex);
    ticks.push_back(std::chrono::steady_clock::now());
  });
  const auto created = std::chrono::steady_clock::now();
  EXPECT_FALSE(timer->is_canceled());
  const auto spinning = spin({node});

  std::this_thread::sleep_for(1100ms);
  timer->cancel();
  EXPECT_TRUE(timer->is_canceled());
  size_t ticks_when_cancelled;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ticks_when_cancelled = ticks.size();
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 6u);
    // The first expiry comes one period after creation, not at once.
    EXPECT_GE(ticks.front() - created, period - 20ms);
  }
  std::this_thread::sleep_for(600ms);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ticks.size(), ticks_when_cancelled) << "a cancelled timer fired";
  }

  const auto reset_at = std::chrono::steady_clock::now();
  timer->reset();
  EXPECT_FALSE(timer->is_canceled());
  std::this_thread::sleep_for(500ms);
  timer->cancel();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GT(ticks.size(), ticks_when_cancelled) << "reset did not re-arm the timer";
  EXPECT_GE(ticks[ticks_when_cancelled] - reset_at, period - 20ms)
    << "the first tick after reset must come a full period later";
}

// As in rclcpp Humble: adding a node does not make its later callback groups interrupt a wait,
// and creating a group notifies nobody. A group made while the executor waits is taken in only
// when a wait starts for another reason; until then its client gets no answers.
TEST_F(ExecutorTest, group_made_while_spinning_is_served_after_the_next_wake)
{
  // The server spins on an executor of its own, so its work never wakes the client's executor.
  auto server = std::make_shared<rclcpp::Node>("late_group_server");
  std::atomic<int> late_requests{0};
  auto late_service = server->create_service<GetState>(
    "late_group_state",
    [&late_requests](
      const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
      ++late_requests;
      res->current_state.label = "late";
    });
  auto kick_service = server->create_service<GetState>(
    "late_group_kick",
    [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> res) {
      res->current_state.label = "kick";
    });
  rclcpp::executors::SingleThreadedExecutor server_executor;
  server_executor.add_node(server);

  auto node = std::make_shared<rclcpp::Node>("late_group_client");
  auto kick = node->create_client<GetState>("/late_group_kick");
  rclcpp::executors::SingleThreadedExecutor executor;
  executor.add_node(node);
  auto kick_once = [&kick]() {
    auto future = kick->async_send_request(std::make_shared<GetState::Request>());
    return future.wait_for(10s) == std::future_status::ready &&
           future.get()->current_state.label == "kick";
  };

  // Made while spinning, destroyed only after it stops.
  rclcpp::CallbackGroup::SharedPtr group;
  rclcpp::Client<GetState>::SharedPtr late;
  test_support::BackgroundSpinner serving(server_executor);
  test_support::BackgroundSpinner spinning(executor);
  ASSERT_TRUE(kick->wait_for_service(10s));
  // An answer proves the executor took the node in. Handling it ends with a new wait, which
  // would take in a group made before it starts; it starts within microseconds.
  ASSERT_TRUE(kick_once());
  std::this_thread::sleep_for(300ms);

  group = node->create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive);
  late =
    node->create_client<GetState>("/late_group_state", rmw_qos_profile_services_default, group);
  ASSERT_TRUE(late->wait_for_service(10s));
  auto future = late->async_send_request(std::make_shared<GetState::Request>());
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (late_requests.load() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(late_requests.load(), 1) << "the server never got the request";
  // The answer is on its way or there; the executor is still in the wait that began before the
  // group existed.
  EXPECT_EQ(future.wait_for(1s), std::future_status::timeout) << "a late group was served at once";

  // An answer for a client the executor serves ends that wait; the next one includes the group.
  ASSERT_TRUE(kick_once());
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get()->current_state.label, "late");
}

TEST(SignalTest, sigint_makes_spin_return_with_exit_status_zero)
{
  test_support::Process node(
    {test_support::bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=sigint_demo"});
  ASSERT_TRUE(node.wait_for_line("sigint_demo", 20s)) << node.stderr_text();
  node.send_signal(SIGINT);
  const auto status = node.wait_exit(20s);
  ASSERT_TRUE(status.exited) << node.stderr_text();
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(node.stderr_text().find("[rclcpp]: signal_handler(signum=2)"), std::string::npos)
    << node.stderr_text();
}
