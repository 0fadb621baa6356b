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

// Clients: replies reach the client that asked, waiting for a service, and requests that are
// never answered.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat_test_server.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using compat_test::ChangeState;
using compat_test::GetState;
using Clock = std::chrono::steady_clock;

COMPAT_TEST_SERVER_ENTRY()

namespace
{

class ClientTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"client_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    node_ = std::make_shared<rclcpp::Node>("client_test");
    executor_ =
      std::make_shared<rclcpp::executors::MultiThreadedExecutor>(rclcpp::ExecutorOptions(), 4);
  }

  /// Spins node_ until the result goes. Held in a local made after the test's clients, so the
  /// executor stops before they are destroyed (real rclcpp may crash otherwise).
  [[nodiscard]] std::unique_ptr<compat_test::Spinner> Spin()
  {
    executor_->add_node(node_);
    return std::make_unique<compat_test::Spinner>(*executor_);
  }

  rclcpp::Node::SharedPtr node_;
  std::shared_ptr<rclcpp::executors::MultiThreadedExecutor> executor_;
};

// Replies travel on one topic to every client of the service; each client must keep only its
// own. Fresh processes number their requests from 1, so the two helper processes' replies carry
// the same sequence numbers and only the client id tells them apart. (All requests together
// stay within the service's history depth of 10, as the server holds them all.)
TEST_F(ClientTest, RepliesReachTheRightOneOfSeveralConcurrentClients)
{
  constexpr int kPerClient = 2;
  constexpr int kProcesses = 2;
  constexpr int kLocalClients = 2;
  const int total = kPerClient * (kProcesses + kLocalClients);
  auto server = compat_test::start_server("all", {{"COMPAT_BATCH", std::to_string(total)}});
  std::vector<std::unique_ptr<test_support::Process>> others;
  for (int p = 0; p < kProcesses; ++p) {
    others.push_back(std::make_unique<test_support::Process>(
      std::vector<std::string>{"/proc/self/exe", "--gtest_filter=ServerProcess.Run"},
      std::map<std::string, std::string>{
        {"COMPAT_TEST_SERVER", "client"},
        {"COMPAT_PARITY", p % 2 ? "odd" : "even"},
        {"COMPAT_REQUESTS", std::to_string(kPerClient)}}));
  }
  std::vector<rclcpp::Client<ChangeState>::SharedPtr> clients;
  for (int c = 0; c < kLocalClients; ++c) {
    clients.push_back(node_->create_client<ChangeState>("/compat/reverse"));
  }
  const auto spinning = Spin();
  std::atomic<int> local_mismatches{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kLocalClients; ++c) {
    threads.emplace_back([&clients, c, &local_mismatches]() {
      const auto & client = clients[c];
      if (!client->wait_for_service(20s)) {
        local_mismatches += kPerClient;
        return;
      }
      const bool odd = c % 2 == 1;
      std::vector<rclcpp::Client<ChangeState>::FutureAndRequestId> futures;
      for (int i = 0; i < kPerClient; ++i) {
        auto request = std::make_shared<ChangeState::Request>();
        request->transition.id = static_cast<uint8_t>(2 * i + (odd ? 1 : 2));
        futures.push_back(client->async_send_request(request));
      }
      for (auto & future : futures) {
        if (future.wait_for(20s) != std::future_status::ready || future.get()->success != odd) {
          ++local_mismatches;
        }
      }
    });
  }
  for (auto & t : threads) {
    t.join();
  }
  EXPECT_EQ(local_mismatches.load(), 0);
  for (auto & other : others) {
    auto line = other->wait_for_line(test_support::Stream::out, "mismatches", 30s);
    ASSERT_TRUE(line.has_value()) << other->stderr_text();
    EXPECT_EQ(*line, "mismatches 0");
  }
}

TEST_F(ClientTest, WaitForServiceFalseWithoutServerTrueOnceItAppears)
{
  auto client = node_->create_client<GetState>("/compat/late");
  const auto spinning = Spin();
  EXPECT_FALSE(client->service_is_ready());
  EXPECT_FALSE(client->wait_for_service(0s));
  const auto start = Clock::now();
  EXPECT_FALSE(client->wait_for_service(300ms));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 5s);

  auto server = compat_test::start_server("late");
  ASSERT_TRUE(client->wait_for_service(20s));
  EXPECT_TRUE(client->service_is_ready());
  auto future = client->async_send_request(std::make_shared<GetState::Request>());
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get()->current_state.label, "late-server");

  // A server that goes away takes its readiness with it.
  server->terminate();
  const auto deadline = Clock::now() + 15s;
  while (client->service_is_ready() && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(client->service_is_ready());
}

TEST_F(ClientTest, WaitForServiceGivesUpWhenTheContextShutsDown)
{
  auto context = std::make_shared<rclcpp::Context>();
  const char * argv[] = {"client_test"};
  context->init(1, argv);
  auto node =
    std::make_shared<rclcpp::Node>("shutdown_test", rclcpp::NodeOptions().context(context));
  auto client = node->create_client<GetState>("/compat/nobody");
  std::thread stopper([context]() {
    std::this_thread::sleep_for(200ms);
    context->shutdown("test");
  });
  const auto start = Clock::now();
  EXPECT_FALSE(client->wait_for_service());  // forever, but for the shutdown
  EXPECT_LT(Clock::now() - start, 5s);
  stopper.join();
  EXPECT_FALSE(client->service_is_ready());
  EXPECT_FALSE(client->wait_for_service(1s));
}

TEST_F(ClientTest, UnansweredRequestTimesOutIsRemovedAndItsLateReplyGoesNowhere)
{
  auto server = compat_test::start_server("all");
  auto silent = node_->create_client<GetState>("/compat/silent");
  auto release = node_->create_client<ChangeState>("/compat/release");
  const auto spinning = Spin();
  ASSERT_TRUE(silent->wait_for_service(20s));
  ASSERT_TRUE(release->wait_for_service(20s));

  std::atomic<int> callbacks{0};
  // wait_for_service sees only this side's matches: the server may not have matched the
  // request writer yet, and then the request is lost (as with rmw_cyclonedds). Try again then.
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    auto pending = silent->async_send_request(
      std::make_shared<GetState::Request>(),
      [&callbacks](rclcpp::Client<GetState>::SharedFuture) { ++callbacks; });
    EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(silent->remove_pending_request(pending));
    EXPECT_FALSE(silent->remove_pending_request(pending.request_id));

    // The server now answers the request it held; the client has forgotten it.
    auto released = release->async_send_request(std::make_shared<ChangeState::Request>());
    ASSERT_EQ(released.wait_for(10s), std::future_status::ready);
    held = released.get()->success;
  }
  EXPECT_TRUE(held) << "the server never held a request";

  auto fresh = silent->async_send_request(std::make_shared<GetState::Request>());
  ASSERT_EQ(fresh.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(fresh.get()->current_state.label, "fresh");
  // The late reply was written before the fresh one; had it been delivered, it would be done.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(callbacks.load(), 0);
  EXPECT_EQ(silent->prune_pending_requests(), 0u);
}

TEST_F(ClientTest, PruningForgetsRequestsThatAreStillOpen)
{
  auto server = compat_test::start_server("all", {{"COMPAT_BATCH", "1000"}});
  auto client = node_->create_client<ChangeState>("/compat/reverse");
  const auto spinning = Spin();
  ASSERT_TRUE(client->wait_for_service(20s));
  auto first = client->async_send_request(std::make_shared<ChangeState::Request>());
  std::this_thread::sleep_for(20ms);
  const auto between = std::chrono::system_clock::now();
  std::this_thread::sleep_for(20ms);
  auto second = client->async_send_request(std::make_shared<ChangeState::Request>());
  auto third = client->async_send_request(std::make_shared<ChangeState::Request>());

  std::vector<int64_t> pruned;
  EXPECT_EQ(client->prune_requests_older_than(between, &pruned), 1u);
  EXPECT_EQ(pruned, std::vector<int64_t>{first.request_id});
  EXPECT_FALSE(client->remove_pending_request(first));
  EXPECT_EQ(client->prune_pending_requests(), 2u);
  EXPECT_EQ(client->prune_pending_requests(), 0u);
  EXPECT_FALSE(client->remove_pending_request(third));
}

}  // namespace
