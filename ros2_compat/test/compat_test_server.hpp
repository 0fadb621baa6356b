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

#ifndef COMPAT_TEST_SERVER_HPP_
#define COMPAT_TEST_SERVER_HPP_

// The server side of the service and client tests, run as a second process: the test binary
// starts itself with COMPAT_TEST_SERVER=<mode> and only the ServerProcess.Run "test" runs.
//
// Services (all under the node /compat_server):
//   "all" mode
//     /compat/transitions  GetAvailableTransitions  a fixed list (nested messages, odd strings)
//     /compat/reverse      ChangeState    deferred with the service handle: holds requests until
//                                         COMPAT_BATCH of them arrived, answers in reverse order,
//                                         success = odd transition id
//     /compat/silent       GetState       deferred: holds the first request unanswered
//     /compat/release      ChangeState    answers the held request ("late") and from then on
//                                         /compat/silent answers at once ("fresh")
//   "late" mode
//     /compat/late         GetState       plain; label "late-server"
//   "client" mode: not a server but a client of /compat/reverse that sends COMPAT_REQUESTS
//     requests with odd (COMPAT_PARITY=odd) or even ids, prints "mismatches <n>" once all are
//     answered, and exits; its sequence numbers start at 1 like every fresh process's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "process_harness.hpp"
#include "rclcpp/rclcpp.hpp"

namespace compat_test
{

using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetAvailableTransitions;
using lifecycle_msgs::srv::GetState;

using Spinner = test_support::BackgroundSpinner;

/// What /compat/transitions answers: nested messages and strings that need care on the wire.
inline std::vector<lifecycle_msgs::msg::TransitionDescription> fixed_transitions()
{
  std::vector<lifecycle_msgs::msg::TransitionDescription> list(3);
  const char * labels[] = {"configure", "", "quote ' and \"double\" and \xc3\xa9"};
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].transition.id = static_cast<uint8_t>(250 + i);
    list[i].transition.label = labels[i];
    list[i].start_state.id = static_cast<uint8_t>(i);
    list[i].start_state.label = std::string(300 + i, 'x');
    list[i].goal_state.id = 15;
    list[i].goal_state.label = "goal" + std::to_string(i);
  }
  return list;
}

inline void run_client()
{
  const char * argv[] = {"compat_client"};
  rclcpp::init(1, argv);
  auto node = std::make_shared<rclcpp::Node>("compat_client");
  auto executor = std::make_shared<rclcpp::executors::SingleThreadedExecutor>();
  auto client = node->create_client<ChangeState>("/compat/reverse");
  executor->add_node(node);
  Spinner spinner(*executor);
  const bool odd = std::string(std::getenv("COMPAT_PARITY")) == "odd";
  const int count = std::stoi(std::getenv("COMPAT_REQUESTS"));
  int mismatches = 0;
  if (client->wait_for_service(std::chrono::seconds(20))) {
    std::vector<rclcpp::Client<ChangeState>::FutureAndRequestId> futures;
    for (int i = 0; i < count; ++i) {
      auto request = std::make_shared<ChangeState::Request>();
      request->transition.id = static_cast<uint8_t>(2 * i + (odd ? 1 : 2));
      futures.push_back(client->async_send_request(request));
    }
    for (auto & future : futures) {
      if (
        future.wait_for(std::chrono::seconds(20)) != std::future_status::ready ||
        future.get()->success != odd) {
        ++mismatches;
      }
    }
  } else {
    mismatches = count;
  }
  std::cout << "mismatches " << mismatches << std::endl;
  spinner.Stop();
  rclcpp::shutdown();
}

inline void run_server(const std::string & mode)
{
  if (mode == "client") {
    run_client();
    return;
  }
  const char * argv[] = {"compat_server"};
  rclcpp::init(1, argv);
  auto node = std::make_shared<rclcpp::Node>("compat_server");
  std::vector<std::shared_ptr<rclcpp::ServiceBase>> services;

  if (mode == "late") {
    services.push_back(node->create_service<GetState>(
      "/compat/late",
      [](std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> response) {
        response->current_state.label = "late-server";
      }));
  } else {
    services.push_back(node->create_service<GetAvailableTransitions>(
      "/compat/transitions", [](
                               std::shared_ptr<GetAvailableTransitions::Request>,
                               std::shared_ptr<GetAvailableTransitions::Response> response) {
        response->available_transitions = fixed_transitions();
      }));

    const char * batch_text = std::getenv("COMPAT_BATCH");
    const size_t batch = batch_text ? std::stoul(batch_text) : 1;
    auto held = std::make_shared<std::vector<
      std::pair<std::shared_ptr<rmw_request_id_t>, std::shared_ptr<ChangeState::Request>>>>();
    auto held_mutex = std::make_shared<std::mutex>();
    services.push_back(node->create_service<ChangeState>(
      "/compat/reverse",
      [held, held_mutex, batch](
        std::shared_ptr<rclcpp::Service<ChangeState>> service,
        std::shared_ptr<rmw_request_id_t> header, std::shared_ptr<ChangeState::Request> request) {
        std::lock_guard<std::mutex> lock(*held_mutex);
        held->emplace_back(header, request);
        if (held->size() < batch) {
          return;
        }
        for (auto it = held->rbegin(); it != held->rend(); ++it) {
          ChangeState::Response response;
          response.success = it->second->transition.id % 2 == 1;
          service->send_response(*it->first, response);
        }
        held->clear();
      }));

    struct Silent
    {
      std::mutex mutex;
      bool released = false;
      std::vector<std::shared_ptr<rmw_request_id_t>> pending;
      std::shared_ptr<rclcpp::Service<GetState>> service;
    };
    auto silent = std::make_shared<Silent>();
    silent->service = node->create_service<GetState>(
      "/compat/silent",
      [silent](std::shared_ptr<rmw_request_id_t> header, std::shared_ptr<GetState::Request>) {
        std::lock_guard<std::mutex> lock(silent->mutex);
        if (!silent->released) {
          silent->pending.push_back(header);
          return;
        }
        GetState::Response response;
        response.current_state.label = "fresh";
        silent->service->send_response(*header, response);
      });
    services.push_back(node->create_service<ChangeState>(
      "/compat/release", [silent](
                           std::shared_ptr<rmw_request_id_t>, std::shared_ptr<ChangeState::Request>,
                           std::shared_ptr<ChangeState::Response> response) {
        std::lock_guard<std::mutex> lock(silent->mutex);
        silent->released = true;
        for (auto & header : silent->pending) {
          GetState::Response late;
          late.current_state.label = "late";
          silent->service->send_response(*header, late);
        }
        response->success = !silent->pending.empty();
        silent->pending.clear();
      }));
  }
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 4);
  executor.add_node(node);
  std::cout << "serving" << std::endl;
  executor.spin();
  services.clear();
  rclcpp::shutdown();
}

/// This test binary as a server process of the given mode, once it serves.
inline std::unique_ptr<test_support::Process> start_server(
  const std::string & mode, std::map<std::string, std::string> env = {})
{
  env["COMPAT_TEST_SERVER"] = mode;
  auto process = std::make_unique<test_support::Process>(
    std::vector<std::string>{"/proc/self/exe", "--gtest_filter=ServerProcess.Run"}, env);
  if (!process->wait_for_line(test_support::Stream::out, "serving", std::chrono::seconds(20))) {
    ADD_FAILURE() << "server process did not start: " << process->stderr_text();
  }
  return process;
}

}  // namespace compat_test

/// The child-process entry; skipped in the normal run.
#define COMPAT_TEST_SERVER_ENTRY()                                          \
  TEST(ServerProcess, Run)                                                  \
  {                                                                         \
    const char * mode = std::getenv("COMPAT_TEST_SERVER");                  \
    if (mode == nullptr) {                                                  \
      GTEST_SKIP() << "runs only as the server process of the other tests"; \
    }                                                                       \
    compat_test::run_server(mode);                                          \
  }

#endif  // COMPAT_TEST_SERVER_HPP_
