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
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rcl_lifecycle/data_types.h"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "rmw/types.h"
#include "sleep_manager/client_answers.hpp"
#include "sleep_manager/client_node.hpp"
#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/diagnostics.hpp"
#include "sleep_manager/parameter_table.hpp"
#include "sleep_manager/parameters.hpp"
#include "sleep_manager/presence_probe.hpp"
#include "sleep_manager/registry_plan.hpp"
#include "sleep_manager/request_arbiter.hpp"
#include "sleep_manager/retry_policy.hpp"
#include "sleep_manager/sequence.hpp"
#include "sleep_manager/sleep_client.hpp"
#include "sleep_manager/sleep_state_machine.hpp"

namespace sleep_manage
{

/// Puts its clients to sleep and wakes them, stage by stage, and serves the lifecycle
/// services under its own name from its own state machine.
class SleepManager : public rclcpp_lifecycle::LifecycleNode
{
public:
  using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;

  /** @brief Builds the node without the library's lifecycle services; does no wiring. */
  SleepManager(const std::string & node_name, SleepStateMachine * state_machine);

  /** @brief The same with the options of a component container (parameters, remaps, context). */
  SleepManager(
    const std::string & node_name, SleepStateMachine * state_machine,
    const rclcpp::NodeOptions & options);

  /** @brief Releases the members; leaves the clients in whatever state they are. */
  ~SleepManager() override;

  /** @brief Registers the transition callbacks, reads the configuration, creates the services
   * and the re-sync timer; throws StartupError for a fault the user has to fix. */
  void Init();

  /** @brief Reads the parameters and registers every configured client that is running. */
  void ParamsConfigure();

  /** @brief Whether the running nodes include the one that a client of this name would reach;
   * throws StartupError when they cannot be listed at all. */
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

  /** @brief Answers change_state 3 (wake) or 4 (sleep), also asked by label with id 0; success
   * only when the transition did. */
  void ChangeStateCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::ChangeState::Response> & response);

  /** @brief Answers get_available_transitions from the machine's current state. */
  void GetAvailableTransitionsCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response> & response);

  /** @brief Answers get_available_states with the machine's four states. */
  void GetAvailableStatesCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableStates::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableStates::Response> & response);

  /** @brief Answers get_transition_graph with every transition of the machine. */
  void GetTransitionGraphCallBack(
    const std::shared_ptr<rmw_request_id_s> & header,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Request> & request,
    const std::shared_ptr<lifecycle_msgs::srv::GetAvailableTransitions::Response> & response);

  /** @brief Retries `resync_transition` while the machine is in "unsync" or "sync_failed". */
  void TimerCallBack();

  /** @brief Waits until no client operation runs any more (they end within about 22 s). */
  void WaitForClientOperations();

  /** @brief Stops delivering the clients' answers; for the end, after WaitForClientOperations. */
  void StopClientAnswers();

  /** @brief Lets go of the clients' hold on this node, so that dropping the last outside
   * reference destroys it; for the end, after StopClientAnswers. */
  void ReleaseClients();

protected:
  /** @brief Registers the transition callbacks on the machine. */
  void RegisterTransitionCallbacks();
  /** @brief Adds a running client to the registry and makes its proxy. */
  std::shared_ptr<ClientNode> RegisterClient(const std::string & name, bool allow_fail);
  /** @brief `client` wakes after `before` and goes to sleep before it. */
  void AddConstraint(ClientNode & client, ClientNode & before);
  /** @brief Fixes the constraint graph and the degrees once every client is registered. */
  void FinishRegistry();
  /** @brief Creates the re-sync timer with `period` instead of `resync_time` seconds. */
  void StartResyncTimer(std::chrono::nanoseconds period);
  /** @brief No re-sync tick ever again, as after a failed start-up. */
  void StopRetries();

  bool WakeUp();
  bool Sleep();
  bool SyncClientsState(std::vector<std::shared_ptr<ClientNode>> stage, uint8_t target);

private:
  bool RunSequence(Sequence & sequence);
  // Ends a sequence as finished, interrupted or reset, so that the next call starts afresh.
  void EndSequence(Sequence & sequence);
  // Leaves the sequence suspended at `stage`, for the next call to resume; false, as a failure.
  bool Suspend(Sequence & sequence, const std::vector<std::shared_ptr<ClientNode>> & stage);
  // The clients that still wait for others, as a stuck sequence reports them.
  std::string WaitingNames(const Sequence & sequence) const;
  bool AnyPending() const;
  std::vector<std::string> PendingNames(const std::vector<std::shared_ptr<ClientNode>> & stage);
  void ResetDegrees(Way way);
  Sequence & SequenceOf(Way way);

  // Triggers the sequence's transition; when it fails, hands the retry to the timer.
  bool TriggerOrHandToTimer(const Sequence & sequence);

  // Supervision: a round asks every client in the graph for its state, spread over the period,
  // and runs the current direction again as soon as one of them is no longer in it.
  void StartSupervision(int64_t period_s);
  void SuperviseCallBack();

  // Makes `transition` the timer's target and lets the machine go to "sync_failed".
  void HandRetryToTimer(uint8_t transition);

  // Checks every given parameter before anything slow runs: logs the warnings, throws
  // StartupError naming every error.
  Configuration CheckConfiguration();
  template <typename T>
  T Declare(const ParameterRow & row);
  // Logs a line of the registry building or the plan check at its level.
  void Log(const LogLine & line) const;
  void LogStagePlan() const;
  void CheckConstraintCycle() const;
  void PublishTransitionEvent(const rcl_lifecycle_transition_s & transition);

protected:
  rclcpp::CallbackGroup::SharedPtr callback_group;
  rclcpp::Service<lifecycle_msgs::srv::GetState>::SharedPtr get_state_service;
  rclcpp::Service<lifecycle_msgs::srv::ChangeState>::SharedPtr change_state_service;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableTransitions>::SharedPtr
    get_available_transitions_service;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableStates>::SharedPtr get_available_states_service;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableTransitions>::SharedPtr
    get_transition_graph_service;
  std::vector<std::shared_ptr<ClientNode>> clients;
  SleepStateMachine * state_machine;
  // Position j stands for the j-th client of the stage being driven; grows with the stage.
  std::vector<bool> pending_mask;
  std::unordered_map<std::string, std::shared_ptr<ClientNode>> client_map;
  const std::string constraint_prefix;
  std::string node_name;
  int wait_async_done;

private:
  Sequence wakeup_sequence;
  Sequence sleep_sequence;
  RequestArbiter arbiter;
  RetryPolicy retry;

protected:
  // Views into the owners above, under the names the manager's readers know.
  rclcpp::TimerBase::SharedPtr & resync_timer;
  std::atomic<uint8_t> & resync_transition;
  int & resync_time;
  std::atomic<bool> & in_wakeup_pipe;
  std::atomic<bool> & in_sleep_pipe;
  std::atomic<bool> & wakeup_interrupt;
  std::atomic<bool> & sleep_interrupt;
  std::vector<int> & wakeup_degrees;
  std::vector<int> & sleep_degrees;
  int & wakeup_progress;
  int & sleep_progress;
  bool & wakeup_failed;
  bool & sleep_failed;

private:
  ConstraintGraph graph;
  // change_state requests for 3 or 4 being served right now.
  std::atomic<int> requests_waiting;
  bool register_absent_clients;
  // Unconfigured clients are configured in their stage instead of failing it.
  bool configure_clients = false;
  std::chrono::milliseconds supervise_period{0};
  rclcpp::CallbackGroup::SharedPtr supervise_group;
  rclcpp::TimerBase::SharedPtr supervise_timer;
  rclcpp::Publisher<lifecycle_msgs::msg::TransitionEvent>::SharedPtr transition_event_publisher;
  Diagnostics diagnostics;
  Configuration configuration;
  PresenceProbe presence_probe;
  // The names the last look found, for the hints about clients it did not find.
  std::vector<std::string> last_listing;
  // Last, so that it stops before the clients it serves go.
  std::unique_ptr<ClientAnswers> answers;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SLEEP_MANAGER_HPP_
