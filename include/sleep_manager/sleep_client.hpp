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

#ifndef SLEEP_MANAGER__SLEEP_CLIENT_HPP_
#define SLEEP_MANAGER__SLEEP_CLIENT_HPP_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "sleep_manager/client_answers.hpp"
#include "util_lifecycle/service_readiness.hpp"

namespace sleep_manage
{

/// The manager's proxy for one managed lifecycle node, reached through its
/// `<name>/get_state` and `<name>/change_state` services.
///
/// Make it before its node joins an executor and keep it until that executor stops: rclcpp
/// Humble takes a callback group made later in only when the executor happens to wake, and may
/// crash when a group it waits on is destroyed. The manager follows this.
class SleepClient
{
public:
  /** @brief Creates the two service clients in a reentrant group of `manager_node`.
   *
   * The group joins no executor of the node: an executor of this client's own serves it, spun
   * by the thread that awaits an answer. With `answers`, answers are delivered only while it
   * delivers.
   */
  SleepClient(
    const std::string & name, rclcpp_lifecycle::LifecycleNode::SharedPtr manager, bool may_fail,
    ClientAnswers * answers = nullptr);

  /** @brief Ends this client's thread once the operations given to it are done. */
  ~SleepClient();

  SleepClient(const SleepClient &) = delete;
  SleepClient & operator=(const SleepClient &) = delete;

  /** @brief Runs `operation` on this client's own thread; its result comes in the future.
   *
   * The thread is made by the first operation and kept: one per client, as one per call cost a
   * thread's creation and teardown per client per stage. Operations run in the order given.
   */
  std::shared_ptr<std::future<bool>> Launch(std::function<bool()> operation);

  /** @brief Asks the node for its state; updates `client_state` when it answers. */
  bool QueryState();

  /** @brief QueryState with other limits for finding the service and for its answer. */
  bool QueryState(std::chrono::nanoseconds service_wait, std::chrono::milliseconds response_wait);

  /** @brief Requests the one transition that leads to `target`; leaves `client_state` alone. */
  bool ChangeState(uint8_t target);

  /** @brief Brings the node to `target` (2 "sleep" or 3 "wake"); true when it is there.
   *
   * With `configure`, a node found unconfigured is configured first; without, it is left so and
   * one WARN line names the fixes.
   */
  bool QueryAndChangeState(uint8_t target, bool configure = false);

  /** @brief The label of a state id, or an empty text for an id without one. */
  std::string StateLabel(uint8_t id) const;

  /// What the latest operation on the node came to, as the diagnostics report it.
  struct Outcome
  {
    /// "get_state", "configure", "activate" or "deactivate"; empty before the first operation.
    std::string operation;
    bool ok = true;
    /// Why it failed: an error code of the service call, or "transition refused".
    std::string error;
    int failures_in_a_row = 0;
    /// Found unconfigured by the latest synchronisation, and left so: it has to be configured.
    bool unconfigured = false;
  };

  /** @brief Whether the operation started last (`sync_future`) is still running. */
  bool OperationRunning() const;

  /** @brief A copy of the latest outcome; safe to call from any thread. */
  Outcome LastOutcome() const;

  // Filled by the constructor, never changed after: worker threads and the manager read it.
  std::unordered_map<uint8_t, std::string> state_labels;
  std::shared_ptr<std::future<bool>> sync_future;
  std::string client_name;
  bool allow_fail;
  // Written by a worker thread while the manager may read it after a time-out.
  std::atomic<uint8_t> client_state;
  rclcpp::CallbackGroup::SharedPtr callback_group;
  rclcpp::Client<lifecycle_msgs::srv::GetState>::SharedPtr get_state_client;
  rclcpp::Client<lifecycle_msgs::srv::ChangeState>::SharedPtr change_state_client;
  rclcpp_lifecycle::LifecycleNode::SharedPtr manager_node;

  /** @brief How a node left unconfigured is put right, naming `node` as a user would. */
  static std::string ConfigureHint(const std::string & node);

private:
  bool RequestTransition(uint8_t transition, const std::string & operation);
  void RecordOutcome(const std::string & operation, bool ok, const std::string & error);
  void RecordUnconfigured(bool unconfigured);

  // Written by the worker thread of an operation, read by the diagnostics publisher.
  mutable std::mutex outcome_mutex;
  Outcome outcome;
  std::unique_ptr<ServiceReadiness> get_state_ready;
  std::unique_ptr<ServiceReadiness> change_state_ready;

  // Spun by the one thread at a time that holds call_mutex; rclcpp refuses a second spinner.
  template <typename ServiceT>
  bool Call(
    const std::shared_ptr<rclcpp::Client<ServiceT>> & client,
    const std::shared_ptr<typename ServiceT::Request> & request,
    std::shared_ptr<typename ServiceT::Response> & response, int & error_code,
    std::chrono::nanoseconds service_wait, std::chrono::milliseconds response_wait,
    ServiceReadiness * readiness);
  std::mutex call_mutex;
  ClientAnswers::Gate answers_gate;
  std::unique_ptr<ClientAnswers::Executor> answers_executor;

  void Work();
  std::mutex work_mutex;
  std::condition_variable work_given;
  std::deque<std::packaged_task<bool()>> work;
  bool work_ends = false;
  std::thread worker;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SLEEP_CLIENT_HPP_
