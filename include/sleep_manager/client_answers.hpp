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
#include <utility>

#include "rclcpp/rclcpp.hpp"

namespace sleep_manage
{

/// Delivers the answers to the clients' service calls to the threads that wait for them.
///
/// Each client's group is served by an executor of the client's own, which the thread awaiting
/// an answer spins: an answer wakes only the thread it is for, and no wait set holds more than
/// one client's entities (one executor serving every client walked all of them at each wake-up).
/// Answers are delivered from `Start` until `Stop`; outside, a call waits out its limit.
class ClientAnswers
{
public:
  using Executor = rclcpp::executors::StaticSingleThreadedExecutor;

  /// Whether answers are delivered now; shared, so that a client may outlive its ClientAnswers.
  class Gate
  {
  public:
    Gate() : state_(std::make_shared<std::atomic<int>>(kOpen)) {}
    bool Open() const { return state_->load() == kOpen; }

  private:
    friend class ClientAnswers;
    enum : int
    {
      kBefore,
      kOpen,
      kClosed
    };
    explicit Gate(std::shared_ptr<std::atomic<int>> state) : state_(std::move(state)) {}
    std::shared_ptr<std::atomic<int>> state_;
  };

  /** @brief Not delivering until `Start`; each executor takes the context of its group's node. */
  explicit ClientAnswers(const rclcpp::Context::SharedPtr & context);

  ClientAnswers(const ClientAnswers &) = delete;
  ClientAnswers & operator=(const ClientAnswers &) = delete;

  /** @brief Whether `Start` was called. */
  bool Started() const { return state_->load() != Gate::kBefore; }

  /** @brief The gate of the clients served under this; a default Gate is always open. */
  Gate GateOf() const { return Gate(state_); }

  /** @brief An executor that serves only `group`, for the threads awaiting its answers to spin
   * one at a time; `group` must not be added to any other executor. */
  static std::unique_ptr<Executor> Serve(
    const rclcpp::CallbackGroup::SharedPtr & group,
    const rclcpp::node_interfaces::NodeBaseInterface::SharedPtr & node);

  /** @brief Starts delivering, once. */
  void Start();

  /** @brief Ends delivering for the calls that begin later; a call under way finishes. */
  void Stop();

private:
  std::shared_ptr<std::atomic<int>> state_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__CLIENT_ANSWERS_HPP_
