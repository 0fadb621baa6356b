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

// Many clients of one node, in several reentrant groups, call from threads of their own while a
// multi-threaded executor delivers the answers: every call must get its own answer, as with
// rclcpp on rmw_cyclonedds. Servers in two other processes answer after small random delays.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "process_harness.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetState;

namespace
{

constexpr int kServerProcesses = 2;
constexpr int kServicesPerProcess = 6;
constexpr int kGroups = 4;
constexpr int kRounds = 150;
constexpr int kMaxServerDelayUs = 3000;
// A lost answer costs this much; a worker stops after a few, so a broken build fails quickly.
constexpr auto kAnswerWait = 5s;
constexpr int kLossesBeforeGivingUp = 3;

std::string node_path(int process, int index)
{
  return "/hammer/p" + std::to_string(process) + "_n" + std::to_string(index);
}

void random_delay()
{
  thread_local std::mt19937 random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(random() % (kMaxServerDelayUs + 1)));
}

/// The server process: the two lifecycle services of several nodes, answered after a random
/// delay on several executor threads at once. get_state names the request's sequence number in
/// its label, change_state succeeds for odd transition ids: each answer tells which call it is.
void run_server(int process)
{
  const char * argv[] = {"hammer_server"};
  rclcpp::init(1, argv);
  auto node = std::make_shared<rclcpp::Node>(
    "hammer_server_" + std::to_string(process),
    rclcpp::NodeOptions().start_parameter_services(false));
  auto group = node->create_callback_group(rclcpp::CallbackGroupType::Reentrant);
  std::vector<rclcpp::ServiceBase::SharedPtr> services;
  for (int s = 0; s < kServicesPerProcess; ++s) {
    services.push_back(node->create_service<GetState>(
      node_path(process, s) + "/get_state",
      [](
        const std::shared_ptr<rmw_request_id_t> header, const std::shared_ptr<GetState::Request>,
        std::shared_ptr<GetState::Response> response) {
        random_delay();
        response->current_state.label = std::to_string(header->sequence_number);
      },
      rmw_qos_profile_services_default, group));
    services.push_back(node->create_service<ChangeState>(
      node_path(process, s) + "/change_state",
      [](
        const std::shared_ptr<ChangeState::Request> request,
        std::shared_ptr<ChangeState::Response> response) {
        random_delay();
        response->success = request->transition.id % 2 == 1;
      },
      rmw_qos_profile_services_default, group));
  }
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 4);
  executor.add_node(node);
  std::cout << "serving" << std::endl;
  executor.spin();
  services.clear();
  rclcpp::shutdown();
}

/// Lets every worker start a round together, as a stage starts all its clients at once.
class Rounds
{
public:
  explicit Rounds(int parties) : parties_(parties) {}

  void arrive_and_wait()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t round = round_;
    if (++arrived_ == parties_) {
      arrived_ = 0;
      ++round_;
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return round_ != round; });
  }

  /// A worker that leaves early no longer holds up the others.
  void leave()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--parties_ == arrived_ && arrived_ > 0) {
      arrived_ = 0;
      ++round_;
      cv_.notify_all();
    }
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int parties_;
  int arrived_ = 0;
  uint64_t round_ = 0;
};

struct Tally
{
  std::atomic<int> answered{0};
  std::atomic<int> lost{0};
  std::atomic<int> wrong{0};
  std::atomic<int> no_service{0};
  std::mutex mutex;
  std::vector<std::string> examples;

  void note(const std::string & text)
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (examples.size() < 10) {
      examples.push_back(text);
    }
  }
};

/// How a worker asks and how it recognises the answer to its own call.
template <typename ServiceT>
struct Call;

template <>
struct Call<GetState>
{
  static std::shared_ptr<GetState::Request> request([[maybe_unused]] int round)
  {
    return std::make_shared<GetState::Request>();
  }
  static std::string expected(int, int64_t request_id) { return std::to_string(request_id); }
  static std::string got(const GetState::Response & response)
  {
    return response.current_state.label;
  }
};

template <>
struct Call<ChangeState>
{
  static std::shared_ptr<ChangeState::Request> request(int round)
  {
    auto request = std::make_shared<ChangeState::Request>();
    request->transition.id = static_cast<uint8_t>(round % 7);
    return request;
  }
  static std::string expected(int round, int64_t) { return round % 7 % 2 ? "true" : "false"; }
  static std::string got(const ChangeState::Response & response)
  {
    return response.success ? "true" : "false";
  }
};

/// One worker, as a caller with a deadline: call, wait for the answer, forget the request when
/// none came, and check the answer is the one to this call.
template <typename ServiceT>
void call_repeatedly(
  const typename rclcpp::Client<ServiceT>::SharedPtr & client, Rounds & rounds, Tally & tally)
{
  const std::string service = client->get_service_name();
  int losses = 0;
  for (int round = 0; round < kRounds; ++round) {
    rounds.arrive_and_wait();
    if (!client->wait_for_service(1s)) {
      ++tally.no_service;
      tally.note(service + ": not ready in round " + std::to_string(round));
      continue;
    }
    auto pending = client->async_send_request(Call<ServiceT>::request(round));
    const std::string call = service + " round " + std::to_string(round) + " request " +
                             std::to_string(pending.request_id);
    if (pending.wait_for(kAnswerWait) != std::future_status::ready) {
      client->remove_pending_request(pending);
      ++tally.lost;
      tally.note(call + ": no answer");
      if (++losses == kLossesBeforeGivingUp) {
        break;
      }
      continue;
    }
    const std::string got = Call<ServiceT>::got(*pending.get());
    if (got != Call<ServiceT>::expected(round, pending.request_id)) {
      ++tally.wrong;
      tally.note(call + ": answered '" + got + "'");
      continue;
    }
    ++tally.answered;
  }
  rounds.leave();
}

/// Waits until a call of `client` is answered: wait_for_service sees only this side's matches,
/// and a request the server has not matched yet is lost, as with rmw_cyclonedds.
template <typename ServiceT>
bool answered_once(const typename rclcpp::Client<ServiceT>::SharedPtr & client)
{
  if (!client->wait_for_service(30s)) {
    return false;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto pending = client->async_send_request(Call<ServiceT>::request(0));
    if (pending.wait_for(2s) == std::future_status::ready) {
      return true;
    }
    client->remove_pending_request(pending);
  }
  return false;
}

TEST(ServiceHammer, EveryCallOfManyConcurrentClientsGetsItsOwnAnswer)
{
  std::vector<std::unique_ptr<test_support::Process>> servers;
  for (int p = 0; p < kServerProcesses; ++p) {
    servers.push_back(std::make_unique<test_support::Process>(
      std::vector<std::string>{"/proc/self/exe", "--gtest_filter=ServiceHammerServer.Run"},
      std::map<std::string, std::string>{{"HAMMER_SERVER", std::to_string(p)}}));
  }
  for (auto & server : servers) {
    ASSERT_TRUE(server->wait_for_line(test_support::Stream::out, "serving", 30s))
      << server->stderr_text();
  }

  const char * argv[] = {"service_hammer_test"};
  rclcpp::init(1, argv);
  {
    auto node = std::make_shared<rclcpp::Node>(
      "hammer_client", rclcpp::NodeOptions().start_parameter_services(false));
    // As a manager holds them: both clients of a lifecycle node in one reentrant group, the
    // groups shared out over the nodes.
    std::vector<rclcpp::CallbackGroup::SharedPtr> groups;
    for (int g = 0; g < kGroups; ++g) {
      groups.push_back(node->create_callback_group(rclcpp::CallbackGroupType::Reentrant));
    }
    std::vector<rclcpp::Client<GetState>::SharedPtr> get_clients;
    std::vector<rclcpp::Client<ChangeState>::SharedPtr> change_clients;
    for (int p = 0; p < kServerProcesses; ++p) {
      for (int s = 0; s < kServicesPerProcess; ++s) {
        const auto & group = groups[get_clients.size() % groups.size()];
        get_clients.push_back(node->create_client<GetState>(
          node_path(p, s) + "/get_state", rmw_qos_profile_services_default, group));
        change_clients.push_back(node->create_client<ChangeState>(
          node_path(p, s) + "/change_state", rmw_qos_profile_services_default, group));
      }
    }
    rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 8, true);
    executor.add_node(node);
    test_support::BackgroundSpinner spinner(executor);
    for (size_t i = 0; i < get_clients.size(); ++i) {
      ASSERT_TRUE(answered_once<GetState>(get_clients[i])) << get_clients[i]->get_service_name();
      ASSERT_TRUE(answered_once<ChangeState>(change_clients[i]))
        << change_clients[i]->get_service_name();
    }

    Tally tally;
    Rounds rounds(static_cast<int>(get_clients.size() + change_clients.size()));
    std::vector<std::thread> workers;
    for (size_t i = 0; i < get_clients.size(); ++i) {
      workers.emplace_back([&, i]() { call_repeatedly<GetState>(get_clients[i], rounds, tally); });
      workers.emplace_back(
        [&, i]() { call_repeatedly<ChangeState>(change_clients[i], rounds, tally); });
    }
    for (auto & worker : workers) {
      worker.join();
    }
    spinner.Stop();

    std::ostringstream examples;
    for (const auto & text : tally.examples) {
      examples << "\n  " << text;
    }
    const int calls = static_cast<int>(workers.size()) * kRounds;
    std::cout << "calls " << calls << " answered " << tally.answered << " lost " << tally.lost
              << " wrong " << tally.wrong << " no_service " << tally.no_service << std::endl;
    EXPECT_EQ(tally.lost.load(), 0) << examples.str();
    EXPECT_EQ(tally.wrong.load(), 0) << examples.str();
    EXPECT_EQ(tally.no_service.load(), 0) << examples.str();
    EXPECT_EQ(tally.answered.load(), calls);
  }
  rclcpp::shutdown();
}

TEST(ServiceHammerServer, Run)
{
  const char * process = std::getenv("HAMMER_SERVER");
  if (process == nullptr) {
    GTEST_SKIP() << "runs only as a server process of the other test";
  }
  run_server(std::atoi(process));
}

}  // namespace
