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

// A configurable managed node for tests, demos and benchmarks.
//
// Each transition callback logs one INFO line on entry, before any delay:
//   on_<transition>: delay=<N>ms result=<success|failure|error>
// where <transition> is configure, cleanup, activate, deactivate, shutdown or error, and
// the result is what the callback is about to return. Tests read these lines for the order
// in which nodes were driven. The <t>_failures count includes the configuration and activation
// that start_state=inactive|active makes at start-up.
//
// A bad parameter (wrong type, unknown value, negative number) logs one FATAL line and the
// process exits 1, before the node serves anything.

#ifndef DEMO__DEMO_LIFECYCLE_NODE_HPP_
#define DEMO__DEMO_LIFECYCLE_NODE_HPP_

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

namespace sleep_manager_demo
{

using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;

inline CallbackReturn parse_result(const std::string & name, const std::string & value)
{
  if (value == "success") {
    return CallbackReturn::SUCCESS;
  }
  if (value == "failure") {
    return CallbackReturn::FAILURE;
  }
  if (value == "error") {
    return CallbackReturn::ERROR;
  }
  throw std::invalid_argument(
    "parameter '" + name + "' must be \"success\", \"failure\" or \"error\", not \"" + value +
    "\"");
}

inline const char * result_name(CallbackReturn result)
{
  switch (result) {
    case CallbackReturn::SUCCESS:
      return "success";
    case CallbackReturn::FAILURE:
      return "failure";
    default:
      return "error";
  }
}

class DemoLifecycleNode : public rclcpp_lifecycle::LifecycleNode
{
public:
  explicit DemoLifecycleNode(const rclcpp::NodeOptions & options = rclcpp::NodeOptions())
  : rclcpp_lifecycle::LifecycleNode("demo_lifecycle_node", options)
  {
    start_state_ = declare_parameter<std::string>("start_state", "inactive");
    if (start_state_ != "unconfigured" && start_state_ != "inactive" && start_state_ != "active") {
      throw std::invalid_argument(
        "parameter 'start_state' must be \"unconfigured\", \"inactive\" or \"active\", not \"" +
        start_state_ + "\"");
    }
    configure_ = declare_behaviour("configure");
    activate_ = declare_behaviour("activate");
    deactivate_ = declare_behaviour("deactivate");
  }

  /// @brief Drives the node to its start_state parameter.
  void go_to_start_state()
  {
    if (start_state_ != "unconfigured") {
      configure();
    }
    if (start_state_ == "active") {
      activate();
    }
  }

  CallbackReturn on_configure(const rclcpp_lifecycle::State &) override { return run(configure_); }

  CallbackReturn on_cleanup(const rclcpp_lifecycle::State &) override
  {
    return log_and_return("cleanup", 0, CallbackReturn::SUCCESS);
  }

  CallbackReturn on_shutdown(const rclcpp_lifecycle::State &) override
  {
    return log_and_return("shutdown", 0, CallbackReturn::SUCCESS);
  }

  CallbackReturn on_activate(const rclcpp_lifecycle::State & previous_state) override
  {
    const CallbackReturn result = run(activate_);
    if (result == CallbackReturn::SUCCESS) {
      rclcpp_lifecycle::LifecycleNode::on_activate(previous_state);
    }
    return result;
  }

  CallbackReturn on_deactivate(const rclcpp_lifecycle::State & previous_state) override
  {
    const CallbackReturn result = run(deactivate_);
    if (result == CallbackReturn::SUCCESS) {
      rclcpp_lifecycle::LifecycleNode::on_deactivate(previous_state);
    }
    return result;
  }

  CallbackReturn on_error(const rclcpp_lifecycle::State &) override
  {
    return log_and_return("error", 0, CallbackReturn::SUCCESS);
  }

private:
  struct Behaviour
  {
    std::string transition;
    int64_t delay_ms = 0;
    CallbackReturn result = CallbackReturn::SUCCESS;
    int64_t failures_left = 0;
  };

  Behaviour declare_behaviour(const std::string & transition)
  {
    Behaviour behaviour;
    behaviour.transition = transition;
    behaviour.delay_ms = declare_count(transition + "_delay_ms");
    behaviour.result = parse_result(
      transition + "_result", declare_parameter<std::string>(transition + "_result", "success"));
    behaviour.failures_left = declare_count(transition + "_failures");
    return behaviour;
  }

  int64_t declare_count(const std::string & name)
  {
    const int64_t value = declare_parameter<int64_t>(name, 0);
    if (value < 0) {
      throw std::invalid_argument(
        "parameter '" + name + "' must not be negative, not " + std::to_string(value));
    }
    return value;
  }

  CallbackReturn run(Behaviour & behaviour)
  {
    CallbackReturn result = behaviour.result;
    if (behaviour.failures_left > 0) {
      --behaviour.failures_left;
      result = CallbackReturn::FAILURE;
    }
    return log_and_return(behaviour.transition, behaviour.delay_ms, result);
  }

  CallbackReturn log_and_return(
    const std::string & transition, int64_t delay_ms, CallbackReturn result)
  {
    RCLCPP_INFO(
      get_logger(), "on_%s: delay=%" PRId64 "ms result=%s", transition.c_str(), delay_ms,
      result_name(result));
    if (delay_ms > 0) {
      // Deliberately not interruptible: a real node finishes its callback before it exits.
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    return result;
  }

  std::string start_state_;
  Behaviour configure_;
  Behaviour activate_;
  Behaviour deactivate_;
};

}  // namespace sleep_manager_demo

#endif  // DEMO__DEMO_LIFECYCLE_NODE_HPP_
