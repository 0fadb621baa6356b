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

#include "sleep_manager/sleep_manager.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "sleep_manager/direction_texts.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "util_lifecycle/services_qos.hpp"

namespace sleep_manage
{

const DirectionTexts kWakeUpTexts = {
  "awake_call. %s",
  "sync awake %s",
  "wakeup interrupt",
  "(wakeup) interrupted successfully",
  "%s woke up",
  "ErrorCode: %d, the atomicity of the system is compromised, calling wakeup()",
  102600003,
  "ErrorCode: %d, wakeup failed, maybe some nodes failed, wait %d seconds",
  "ErrorCode: %d, wakeup failed, no node is ready to wake up, waiting nodes: %s",
  "node_name: %s, wakeup_degree: %d",
  "detect if we can interrupt here to wake up",
  "(WakeUpInterrupt)the atomicity of the system is compromised, return false directly",
  "try to interrupt sleep_interrupt",
  "wake interrupt was interrupted",
  nullptr,
  "wake interrupt dose not interrupt it self",
  "already in the wake up pipe",
  "transition_awake",
};

const DirectionTexts kSleepTexts = {
  "sleep_call. %s",
  "sync sleep %s",
  "sleep interrupt",
  "(sleep) interrupted successfully",
  "%s sleep",
  "ErrorCode: %d, the atomicity of the system is compromised, calling sleep()",
  102600004,
  "ErrorCode: %d, sleep failed, maybe some nodes failed, wait %d seconds",
  "ErrorCode: %d, sleep failed, no node is ready to go to sleep, waiting nodes: %s",
  "node_name: %s, sleep_degree: %d",
  "detect if we can interrupt here to sleep",
  "(SleepInterrupt)the atomicity of the system is compromised, return false directly",
  "try to interrupt wakeup_interrupt",
  "sleep interrupt was interrupted",
  "sleep interrupt",
  "sleep interrupt dose not interrupt it self",
  "already in the sleep pipe",
  "transition_sleep",
};

namespace
{

// Serves `handler` under `name`; a library failure becomes a message that names the service the
// user would look for.
template <typename ServiceT>
typename rclcpp::Service<ServiceT>::SharedPtr CreateService(
  SleepManager & node, const std::string & name,
  void (SleepManager::*handler)(
    const std::shared_ptr<rmw_request_id_s> &, const std::shared_ptr<typename ServiceT::Request> &,
    const std::shared_ptr<typename ServiceT::Response> &),
  rclcpp::CallbackGroup::SharedPtr group)
{
  auto callback = [&node, handler](
                    const std::shared_ptr<rmw_request_id_t> header,
                    const std::shared_ptr<typename ServiceT::Request> request,
                    const std::shared_ptr<typename ServiceT::Response> response) {
    (node.*handler)(header, request, response);
  };
  try {
    return node.create_service<ServiceT>(name, std::move(callback), ServicesQos(), group);
  } catch (const std::exception & e) {
    throw StartupError("could not create service \"" + name + "\": " + e.what());
  }
}

}  // namespace

SleepManager::SleepManager(const std::string & node_name, SleepStateMachine * state_machine)
: SleepManager(node_name, state_machine, rclcpp::NodeOptions())
{
}

SleepManager::SleepManager(
  const std::string & node_name, SleepStateMachine * state_machine,
  const rclcpp::NodeOptions & options)
: rclcpp_lifecycle::LifecycleNode(node_name, options, false)
, state_machine(state_machine)
, constraint_prefix(ConstraintRow("").name)
, node_name(node_name)
, wait_async_done(0)
, wakeup_sequence(kWakeUpTexts, Way::kWakeUp, kTransitionAwake, kStateWake)
, sleep_sequence(kSleepTexts, Way::kSleep, kTransitionSleep, kStateSleep)
, arbiter(wakeup_sequence, sleep_sequence, get_logger())
, retry(*this)
, resync_timer(retry.TimerHandle())
, resync_transition(retry.TargetFlag())
, resync_time(retry.PeriodCount())
, in_wakeup_pipe(wakeup_sequence.PipeFlag())
, in_sleep_pipe(sleep_sequence.PipeFlag())
, wakeup_interrupt(arbiter.InterruptFlag(Way::kWakeUp))
, sleep_interrupt(arbiter.InterruptFlag(Way::kSleep))
, wakeup_degrees(wakeup_sequence.Degrees())
, sleep_degrees(sleep_sequence.Degrees())
, wakeup_progress(wakeup_sequence.ProgressCount())
, sleep_progress(sleep_sequence.ProgressCount())
, wakeup_failed(wakeup_sequence.FailedFlag())
, sleep_failed(sleep_sequence.FailedFlag())
, requests_waiting(0)
, register_absent_clients(false)
, diagnostics(
    *this, clients, graph,
    [this] {
      return ManagerView{
        this->state_machine->current_state.load()->id, retry.Target(), retry.NextRetryText()};
    })
, presence_probe(get_node_graph_interface(), get_logger())
{
}

SleepManager::~SleepManager() = default;

void SleepManager::RegisterTransitionCallbacks()
{
  using std::placeholders::_1;
  state_machine->RegisterCallback(
    kTransitionAwake, std::bind(&SleepManager::AwakeCallBack, this, _1));
  state_machine->RegisterCallback(
    kTransitionSleep, std::bind(&SleepManager::SleepCallBack, this, _1));
  state_machine->RegisterCallback(
    kTransitionSyncFailed, std::bind(&SleepManager::ErrFailedCallBack, this, _1));
}

void SleepManager::Init()
{
  RegisterTransitionCallbacks();
  ParamsConfigure();
  if (!rclcpp::ok()) {
    return;
  }

  callback_group = create_callback_group(rclcpp::CallbackGroupType::Reentrant, true);

  using lifecycle_msgs::srv::ChangeState;
  using lifecycle_msgs::srv::GetAvailableStates;
  using lifecycle_msgs::srv::GetAvailableTransitions;
  using lifecycle_msgs::srv::GetState;
  // Built from the configured name, so that a remapped node keeps "sleep_manager/..." services.
  get_state_service = CreateService<GetState>(
    *this, node_name + "/get_state", &SleepManager::GetStateCallBack, callback_group);
  change_state_service = CreateService<ChangeState>(
    *this, node_name + "/change_state", &SleepManager::ChangeStateCallBack, callback_group);
  get_available_transitions_service = CreateService<GetAvailableTransitions>(
    *this, node_name + "/get_available_transitions", &SleepManager::GetAvailableTransitionsCallBack,
    callback_group);
  get_available_states_service = CreateService<GetAvailableStates>(
    *this, node_name + "/get_available_states", &SleepManager::GetAvailableStatesCallBack,
    callback_group);
  // The type rclcpp_lifecycle serves it with: lifecycle_msgs has no type of its own for it.
  get_transition_graph_service = CreateService<GetAvailableTransitions>(
    *this, node_name + "/get_transition_graph", &SleepManager::GetTransitionGraphCallBack,
    callback_group);

  // Checked with the others before the client look-up.
  retry.Start(
    static_cast<int>(Declare<int64_t>(ManagerParameter("resync_time"))),
    std::bind(&SleepManager::TimerCallBack, this));
  wait_async_done = static_cast<int>(Declare<int64_t>(ManagerParameter("wait_async_done")));

  // rcl_lifecycle (com_interface.c) publishes a lifecycle node's "~/transition_event" with
  // rcl_publisher_get_default_options(): rmw_qos_profile_default, keep last 10, reliable,
  // volatile. A plain publisher: a LifecyclePublisher would stay silent, since this node's
  // library state machine is never activated.
  transition_event_publisher = rclcpp::create_publisher<lifecycle_msgs::msg::TransitionEvent>(
    *this, "~/transition_event", rclcpp::QoS(10));
  // The diagnosis published when a stage ends still shows the state before the transition.
  state_machine->SetTransitionObserver([this](const rcl_lifecycle_transition_s & transition) {
    PublishTransitionEvent(transition);
    diagnostics.Publish();
  });
  diagnostics.Start(Declare<int64_t>(ManagerParameter("diagnostics_period")));
  StartSupervision(Declare<int64_t>(ManagerParameter("supervise_period")));
}

void SleepManager::StartResyncTimer(std::chrono::nanoseconds period)
{
  retry.Start(resync_time, period, std::bind(&SleepManager::TimerCallBack, this));
}

void SleepManager::StopRetries() { retry.Disarm(); }

void SleepManager::PublishTransitionEvent(const rcl_lifecycle_transition_s & transition)
{
  lifecycle_msgs::msg::TransitionEvent event;
  event.timestamp = static_cast<uint64_t>(now().nanoseconds());
  event.transition.id = static_cast<uint8_t>(transition.id);
  event.transition.label = transition.label;
  event.start_state.id = static_cast<uint8_t>(transition.start->id);
  event.start_state.label = transition.start->label;
  event.goal_state.id = static_cast<uint8_t>(transition.goal->id);
  event.goal_state.label = transition.goal->label;
  try {
    transition_event_publisher->publish(event);
  } catch (const std::exception & e) {
    if (rclcpp::ok()) {
      RCLCPP_WARN(get_logger(), "transition event not published: %s", e.what());
    }
  }
}

}  // namespace sleep_manage
