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

#ifndef UTIL_LIFECYCLE__SYNC_CALL_SERVICE_HPP_
#define UTIL_LIFECYCLE__SYNC_CALL_SERVICE_HPP_

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "util_lifecycle/service_readiness.hpp"

namespace sleep_manage
{

/// How long a service may take to appear, and then to answer, in every call of this system.
constexpr std::chrono::nanoseconds kServiceWaitLimit{1000000000};
constexpr std::chrono::milliseconds kResponseWaitLimit{10000};
// How late a shutdown is noticed while an answer is awaited.
constexpr std::chrono::milliseconds kShutdownCheck{50};

/**
 * @brief Calls a service and blocks until its answer or a time limit; true only with an answer.
 *
 * Without `answers`, the answer is delivered by whatever executor spins the client's node, so
 * the client must sit in a callback group that another thread keeps spinning. With `answers`,
 * an executor serving the client's group and no other thread's, this thread spins it while it
 * waits. On failure `error_code` is the code of the logged error, on success 0. With
 * `readiness`, a service found before is not looked for again until the graph changes.
 */
template <typename ServiceT>
bool SyncCallService(
  std::shared_ptr<rclcpp::Client<ServiceT>> client,
  const std::shared_ptr<typename ServiceT::Request> & request,
  std::shared_ptr<typename ServiceT::Response> & response,
  rclcpp_lifecycle::LifecycleNode::SharedPtr node, int & error_code,
  std::chrono::nanoseconds service_wait = kServiceWaitLimit,
  std::chrono::milliseconds response_wait = kResponseWaitLimit,
  ServiceReadiness * readiness = nullptr, rclcpp::Executor * answers = nullptr)
{
  const rclcpp::Logger logger = node ? node->get_logger() : rclcpp::get_logger("sleep_manager");
  error_code = 0;
  if (!client) {
    error_code = 101400001;
    RCLCPP_ERROR(logger, "ErrorCode: %d, SyncCallService client is nullptr", error_code);
    return false;
  }
  const std::string service_name = client->get_service_name();
  const bool found = readiness != nullptr ? readiness->WaitForService(*client, service_wait)
                                          : client->wait_for_service(service_wait);
  if (!found) {
    error_code = 101400002;
    RCLCPP_ERROR(logger, "ErrorCode: %d, Server:%s not exist", error_code, service_name.c_str());
    return false;
  }
  auto pending = client->async_send_request(request);
  // At shutdown no answer is delivered any more: give up then instead of waiting out the limit.
  const auto deadline = std::chrono::steady_clock::now() + response_wait;
  rclcpp::Context::SharedPtr context = node ? node->get_node_base_interface()->get_context()
                                            : rclcpp::contexts::get_global_default_context();
  std::future_status status = std::future_status::timeout;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    const auto slice = std::max<std::chrono::steady_clock::duration>(
      std::chrono::steady_clock::duration::zero(),
      std::min<std::chrono::steady_clock::duration>(left, kShutdownCheck));
    if (answers != nullptr) {
      answers->spin_until_future_complete(pending, slice);
      status = pending.wait_for(std::chrono::seconds(0));
    } else {
      status = pending.wait_for(slice);
    }
    if (status != std::future_status::timeout || left <= kShutdownCheck || !context->is_valid()) {
      break;
    }
  }
  switch (status) {
    case std::future_status::ready:
      response = pending.get();
      return true;
    case std::future_status::timeout:
      error_code = 101400003;
      RCLCPP_ERROR(
        logger, "ErrorCode: %d, SyncCallService server:%s timeout", error_code,
        service_name.c_str());
      break;
    case std::future_status::deferred:
      error_code = 101400004;
      RCLCPP_ERROR(
        logger, "ErrorCode: %d, SyncCallService server:%s wait_for deferred", error_code,
        service_name.c_str());
      break;
  }
  // Forget the request, so that a late answer is dropped instead of kept for ever.
  client->remove_pending_request(pending);
  return false;
}

/** @brief SyncCallService for a caller that needs only the log line of a failure. */
template <typename ServiceT>
bool SyncCallService(
  std::shared_ptr<rclcpp::Client<ServiceT>> client,
  const std::shared_ptr<typename ServiceT::Request> & request,
  std::shared_ptr<typename ServiceT::Response> & response,
  rclcpp_lifecycle::LifecycleNode::SharedPtr node,
  std::chrono::nanoseconds service_wait = kServiceWaitLimit,
  std::chrono::milliseconds response_wait = kResponseWaitLimit)
{
  int error_code = 0;
  return SyncCallService(client, request, response, node, error_code, service_wait, response_wait);
}

}  // namespace sleep_manage

#endif  // UTIL_LIFECYCLE__SYNC_CALL_SERVICE_HPP_
