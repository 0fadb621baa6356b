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

#ifndef SLEEP_MANAGER__SLEEP_MANAGER_HPP_
#define SLEEP_MANAGER__SLEEP_MANAGER_HPP_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rcl_lifecycle/data_types.h"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "rmw/types.h"
#include "sleep_manager/sleep_client.hpp"
#include "sleep_manager/sleep_state_machine.hpp"

namespace sleep_manage
{

/// One registered client: its place in the constraint graph and its proxy.
struct ClientNode
{
  /** @brief A record without relations; `index` is the registration position. */
  ClientNode(int index, const std::string & name, std::shared_ptr<SleepClient> client)
  : index(index), name(name), client(std::move(client))
  {
  }

  int index;
  std::string name;
  /// Clients whose constraint list names this one (they wake after it, sleep before it).
  std::vector<int> dependents;
  /// Clients named in this one's constraint list (they wake before it, sleep after it).
  std::vector<int> prerequisites;
  std::shared_ptr<SleepClient> client;
};

/// A configuration or start-up fault that the user has to fix; the text says how.
class StartupError : public std::runtime_error
{
public:
  /** @brief Carries a message meant for the person who starts the node. */
  explicit StartupError(const std::string & what) : std::runtime_error(what) {}
};

/**
 * @brief The stages a sequence would take, as client indices in stage order.
 *
 * Wake-up stages follow the prerequisites, sleep stages the dependents. Clients that can never
 * become ready (a cycle) are left out.
 */
std::vector<std::vector<int>> PlanStages(
  const std::vector<std::shared_ptr<ClientNode>> & clients, bool wakeup);

/** @brief One cycle of the constraint graph as client indices, first repeated last; or empty. */
std::vector<int> FindConstraintCycle(const std::vector<std::shared_ptr<ClientNode>> & clients);

/** @brief The fully qualified name that `name` has for a node in namespace `node_namespace`. */
std::string ResolveNodeName(const std::string & name, const std::string & node_namespace);

/// Puts its clients to sleep and wakes them, stage by stage, and serves the lifecycle
/// services under its own name from its own state machine.
class SleepManager : public rclcpp_lifecycle::LifecycleNode
{
public:
  using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;

  /** @brief Builds the node without the library's lifecycle services; does no wiring. */
  SleepManager(const std::string & node_name, SleepStateMachine * state_machine);

  /** @brief Releases the members; leaves the clients in whatever state they are. */
  ~SleepManager() override;

  /** @brief Registers the transition callbacks, reads the configuration, creates the services
   * and the re-sync timer; throws StartupError for a fault the user has to fix. */
  void Init();

  /** @brief Reads the parameters and registers every configured client that is running. */
  void ParamsConfigure();

  /** @brief Whether `ros2 node list` shows a node that a client of this name would reach. */
  bool IsNodePresent(const std::string & node_name);

  /** @brief Sets every wake-up degree to the number of the client's prerequisites. */
  void ResetWakeUpDegree();

  /** @brief Sets every sleep degree to the number of the client's dependents. */
  void ResetSleepDegree();

  /** @brief Callback of "awake": wakes the clients stage by stage. */
  CallbackReturn AwakeCallBack(const rcl_lifecycle_state_s & state);

  /** @brief Callback of "sleep": puts the clients to sleep stage by stage. */
  CallbackReturn SleepCallBack(const rcl_lifecycle_state_s & state);

  /** @brief Callback of "sync_failed": re-arms the re-sync timer when it was cancelled. */
  CallbackReturn ErrFailedCallBack(const rcl_lifecycle_state_s & state);

  /** @brief Answers get_state with the machine's current state. */
  void GetStateCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::GetState::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::GetState::Response> & response);

  /** @brief Answers change_state 3 (wake) or 4 (sleep); success only when the transition did. */
  void ChangeStateCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Response> & response);

  /** @brief Answers get_available_transitions from the machine's current state. */
  void GetAvailableTransitionsCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response> & response);

  /** @brief Retries `resync_transition` while the machine is in "unsync" or "sync_failed". */
  void TimerCallBack();

  /** @brief Waits until no client operation runs any more (they end within about 22 s). */
  void WaitForClientOperations();

  /** @brief Publishes the transition the machine took on `<node name>/transition_event`. */
  void PublishTransitionEvent(const rcl_lifecycle_transition_s & transition);

  /** @brief The diagnosis of the manager and of each client, as published on /diagnostics. */
  diagnostic_msgs::msg::DiagnosticArray Diagnose();

  /** @brief Publishes Diagnose() now, when diagnostics are enabled. */
  void PublishDiagnostics();

protected:
  struct Direction;

  bool WakeUp();
  bool Sleep();
  bool RunSequence(const Direction & direction);
  bool SyncClientsState(std::vector<std::shared_ptr<ClientNode>> stage, uint8_t target);
  bool SleepInterrupt();
  bool WakeUpInterrupt();

  // change_state for one direction, after the id was accepted.
  bool RequestSleep();
  bool RequestWakeUp();
  // Waits while the other direction's sequence runs; false once `own_interrupt` was taken away.
  bool WaitWhileRunning(
    const std::atomic<bool> & other_pipe, const std::atomic<bool> & own_interrupt);
  // Only one sequence trigger at a time; the claim is a token, not a lock held while it runs.
  bool ClaimSequence();
  void ReleaseSequence();
  // Triggers 3 or 4 under a claim and, when it fails, hands the retry to the timer.
  bool RunRequestedTransition(uint8_t transition);

  std::vector<std::shared_ptr<ClientNode>> ReadyStage(const std::vector<int> & degrees) const;
  bool AnyPending() const;
  void LogStagePlan();
  // Creates the event and diagnostics publishers and the diagnostics timer.
  void CreateObservers();
  // What the diagnostics say of the sequence; called by the sequence as it goes.
  void RecordSequence(
    bool wakeup, const std::vector<std::shared_ptr<ClientNode>> & stage, bool running);
  void ForgetSequence();
  // The 1-based stage of a client in a plan, 0 when there is none.
  int PlannedStage(bool wakeup, int index) const;
  void CheckConstraintCycle() const;
  int64_t DeclareRequiredInteger(const std::string & name);

  rclcpp::CallbackGroup::SharedPtr callback_group;
  rclcpp::Service<lifecycle_msgs::srv::GetState>::SharedPtr get_state_service;
  rclcpp::Service<lifecycle_msgs::srv::ChangeState>::SharedPtr change_state_service;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableTransitions>::SharedPtr
    get_available_transitions_service;
  std::vector<std::shared_ptr<ClientNode>> clients;
  rclcpp::TimerBase::SharedPtr resync_timer;
  SleepStateMachine * state_machine;
  std::atomic<uint8_t> resync_transition;
  // Position j stands for the j-th client of the stage being driven; grows with the stage.
  std::vector<bool> pending_mask;
  int wakeup_progress;
  int sleep_progress;
  int client_count;
  std::atomic<bool> in_wakeup_pipe;
  std::atomic<bool> in_sleep_pipe;
  std::unordered_map<std::string, std::shared_ptr<ClientNode>> client_map;
  std::string constraint_prefix;
  std::vector<int> wakeup_degrees;
  std::vector<int> sleep_degrees;
  std::atomic<bool> wakeup_interrupt;
  std::atomic<bool> sleep_interrupt;
  bool wakeup_failed;
  bool sleep_failed;
  std::string node_name;
  int resync_time;
  int wait_async_done;
  // Set only while a call of WakeUp / Sleep executes, unlike the pipe flags, which also
  // stay set while a failed sequence waits to be resumed.
  std::atomic<bool> wakeup_executing;
  std::atomic<bool> sleep_executing;
  // Set while a change_state request or a timer tick triggers 3 or 4.
  std::atomic<bool> sequence_claimed;

  // What the diagnostics show of a sequence: written by the sequence, read by the publisher.
  struct SequenceView
  {
    const char * direction = nullptr;  // "wake-up" or "sleep"; null when none runs or waits
    bool executing = false;
    bool failed = false;
    int stage = 0;  // 1-based position in the plan
    std::vector<std::string> stage_clients;
    std::vector<std::string> pending;
  };
  std::mutex sequence_view_mutex;
  SequenceView sequence_view;
  // 1-based stage of each client in the plans, fixed at start-up.
  std::vector<int> wakeup_stage_of;
  std::vector<int> sleep_stage_of;
  int wakeup_stage_count = 0;
  int sleep_stage_count = 0;
  int diagnostics_period = 1;
  rclcpp::Publisher<lifecycle_msgs::msg::TransitionEvent>::SharedPtr transition_event_publisher;
  rclcpp::Publisher<diagnostic_msgs::msg::DiagnosticArray>::SharedPtr diagnostics_publisher;
  rclcpp::CallbackGroup::SharedPtr diagnostics_group;
  rclcpp::TimerBase::SharedPtr diagnostics_timer;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SLEEP_MANAGER_HPP_
