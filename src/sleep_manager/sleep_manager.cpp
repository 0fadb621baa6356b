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
#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "rmw/qos_profiles.h"

namespace sleep_manage
{

namespace
{

constexpr uint8_t kTransitionAwake = 3;
constexpr uint8_t kTransitionSleep = 4;
constexpr uint8_t kTransitionSyncFailed = 61;

// Wraps a library failure in a message that names the service the user would look for.
template <typename ServiceT, typename CallbackT>
typename rclcpp::Service<ServiceT>::SharedPtr CreateService(
  SleepManager & node, const std::string & name, CallbackT && callback,
  rclcpp::CallbackGroup::SharedPtr group)
{
  try {
    return node.create_service<ServiceT>(
      name, std::forward<CallbackT>(callback), rmw_qos_profile_services_default, group);
  } catch (const std::exception & e) {
    throw StartupError("could not create service \"" + name + "\": " + e.what());
  }
}

}  // namespace

SleepManager::SleepManager(const std::string & node_name, SleepStateMachine * state_machine)
: rclcpp_lifecycle::LifecycleNode(node_name, rclcpp::NodeOptions(), false)
, state_machine(state_machine)
, resync_transition(kTransitionAwake)
, wakeup_progress(0)
, sleep_progress(0)
, client_count(0)
, in_wakeup_pipe(false)
, in_sleep_pipe(false)
, constraint_prefix("constraint.")
, wakeup_interrupt(false)
, sleep_interrupt(false)
, wakeup_failed(false)
, sleep_failed(false)
, node_name(node_name)
, resync_time(0)
, wait_async_done(0)
, wakeup_executing(false)
, sleep_executing(false)
, sequence_claimed(false)
{
}

SleepManager::~SleepManager() = default;

void SleepManager::Init()
{
  using std::placeholders::_1;
  state_machine->RegisterCallback(
    kTransitionAwake, std::bind(&SleepManager::AwakeCallBack, this, _1));
  state_machine->RegisterCallback(
    kTransitionSleep, std::bind(&SleepManager::SleepCallBack, this, _1));
  state_machine->RegisterCallback(
    kTransitionSyncFailed, std::bind(&SleepManager::ErrFailedCallBack, this, _1));

  ParamsConfigure();
  if (!rclcpp::ok()) {
    return;
  }

  callback_group = create_callback_group(rclcpp::CallbackGroupType::Reentrant, true);

  using lifecycle_msgs::srv::ChangeState;
  using lifecycle_msgs::srv::GetAvailableTransitions;
  using lifecycle_msgs::srv::GetState;
  // Built from the configured name, so that a remapped node keeps "sleep_manager/..." services.
  get_state_service = CreateService<GetState>(
    *this, node_name + "/get_state",
    [this](
      const std::shared_ptr<rmw_request_id_t> header,
      const std::shared_ptr<GetState::Request> request,
      const std::shared_ptr<GetState::Response> response) {
      GetStateCallBack(header, request, response);
    },
    callback_group);
  change_state_service = CreateService<ChangeState>(
    *this, node_name + "/change_state",
    [this](
      const std::shared_ptr<rmw_request_id_t> header,
      const std::shared_ptr<ChangeState::Request> request,
      const std::shared_ptr<ChangeState::Response> response) {
      ChangeStateCallBack(header, request, response);
    },
    callback_group);
  get_available_transitions_service = CreateService<GetAvailableTransitions>(
    *this, node_name + "/get_available_transitions",
    [this](
      const std::shared_ptr<rmw_request_id_t> header,
      const std::shared_ptr<GetAvailableTransitions::Request> request,
      const std::shared_ptr<GetAvailableTransitions::Response> response) {
      GetAvailableTransitionsCallBack(header, request, response);
    },
    callback_group);

  const int64_t period = DeclareRequiredInteger("resync_time");
  // Zero would make the timer fire without pause; a negative period is refused by the timer.
  if (period <= 0 || period > INT_MAX) {
    throw StartupError(
      "parameter \"resync_time\" must be a number of seconds from 1 to " + std::to_string(INT_MAX) +
      ", but it is " + std::to_string(period));
  }
  resync_time = static_cast<int>(period);
  resync_timer = create_wall_timer(
    std::chrono::seconds(resync_time), std::bind(&SleepManager::TimerCallBack, this));

  const int64_t wait = DeclareRequiredInteger("wait_async_done");
  if (wait < INT_MIN || wait > INT_MAX) {
    throw StartupError(
      "parameter \"wait_async_done\" is out of range: " + std::to_string(wait) + " seconds");
  }
  wait_async_done = static_cast<int>(wait);

  CreateObservers();
}

int64_t SleepManager::DeclareRequiredInteger(const std::string & name)
{
  rclcpp::ParameterValue value;
  try {
    value = declare_parameter(name, rclcpp::ParameterType::PARAMETER_INTEGER);
  } catch (const rclcpp::exceptions::InvalidParameterTypeException & e) {
    throw StartupError(
      "parameter \"" + name + "\" must be an integer number of seconds (" + e.what() + ")");
  }
  if (value.get_type() != rclcpp::ParameterType::PARAMETER_INTEGER) {
    throw StartupError(
      "parameter \"" + name + "\" is missing: give it an integer number of seconds, in the " +
      "parameter file or as --ros-args -p " + name + ":=<seconds>");
  }
  return value.get<int64_t>();
}

}  // namespace sleep_manage
