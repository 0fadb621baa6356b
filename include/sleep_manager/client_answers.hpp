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

#ifndef SLEEP_MANAGER__CLIENT_ANSWERS_HPP_
#define SLEEP_MANAGER__CLIENT_ANSWERS_HPP_

#include <atomic>
#include <memory>
#include <thread>

#include "rclcpp/rclcpp.hpp"

namespace sleep_manage
{

/// Delivers the answers to the clients' service calls, on a thread of its own.
///
/// The node's own executor rebuilds and walks its wait set over every entity at each wake-up,
/// so with hundreds of clients (two service clients each) each answer costs a walk over all of
/// them. This executor collects its entities once, when a group is added. Add every group
/// before `Start`.
class ClientAnswers
{
public:
  explicit ClientAnswers(const rclcpp::Context::SharedPtr & context);

  /** @brief Stops the thread and waits for it. */
  ~ClientAnswers();

  ClientAnswers(const ClientAnswers &) = delete;
  ClientAnswers & operator=(const ClientAnswers &) = delete;

  /** @brief Whether `Start` was called: groups are taken only before. */
  bool Started() const { return started_; }

  /** @brief Serves `group`; it must not be added to any other executor. */
  void Add(
    const rclcpp::CallbackGroup::SharedPtr & group,
    const rclcpp::node_interfaces::NodeBaseInterface::SharedPtr & node);

  /** @brief Starts delivering, once; the thread ends at shutdown or `Stop`. */
  void Start();

  /** @brief Ends the thread and waits for it; an answer arriving later is not delivered. */
  void Stop();

private:
  rclcpp::Context::SharedPtr context_;
  rclcpp::executors::StaticSingleThreadedExecutor executor_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__CLIENT_ANSWERS_HPP_
