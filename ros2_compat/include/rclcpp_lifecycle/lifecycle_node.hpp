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

#ifndef RCLCPP_LIFECYCLE__LIFECYCLE_NODE_HPP_
#define RCLCPP_LIFECYCLE__LIFECYCLE_NODE_HPP_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"
#include "rclcpp/detail/node_core.hpp"
#include "rclcpp/detail/standard_headers.hpp"
#include "rclcpp/macros.hpp"
#include "rclcpp/node_options.hpp"
#include "rclcpp_lifecycle/node_interfaces/lifecycle_node_interface.hpp"
#include "rclcpp_lifecycle/state.hpp"
#include "rclcpp_lifecycle/transition.hpp"

namespace rclcpp_lifecycle
{

/// A node with the standard managed-node state machine and its lifecycle services.
class LifecycleNode : public rclcpp::detail::NodeCore,
                      public node_interfaces::LifecycleNodeInterface,
                      public std::enable_shared_from_this<LifecycleNode>
{
public:
  RCLCPP_SMART_PTR_DEFINITIONS(LifecycleNode)

  /// @brief A node in unconfigured; without the communication interface it serves no
  /// lifecycle services and can only be driven in-process.
  explicit LifecycleNode(
    const std::string & node_name, const rclcpp::NodeOptions & options = rclcpp::NodeOptions(),
    bool enable_communication_interface = true);

  /// @brief The same, in a namespace.
  LifecycleNode(
    const std::string & node_name, const std::string & namespace_,
    const rclcpp::NodeOptions & options = rclcpp::NodeOptions(),
    bool enable_communication_interface = true);

  virtual ~LifecycleNode();

  /// @brief The current state; a transition state while a callback runs.
  const State & get_current_state();

  /// @brief All states of the state machine, in registration order.
  std::vector<State> get_available_states();

  /// @brief The transitions valid from the current state.
  std::vector<Transition> get_available_transitions();

  /// @brief All transitions of the state machine, in registration order.
  std::vector<Transition> get_transition_graph();

  /// @brief Triggers the transition with this id; an invalid one leaves the state unchanged.
  const State & trigger_transition(const Transition & transition);
  /// @brief The same; cb_return_code gets the callback's result (FAILURE if none ran).
  const State & trigger_transition(const Transition & transition, CallbackReturn & cb_return_code);
  /// @brief Triggers the transition with this id.
  const State & trigger_transition(uint8_t transition_id);
  /// @brief The same, with the callback's result.
  const State & trigger_transition(uint8_t transition_id, CallbackReturn & cb_return_code);

  /// @brief Triggers "configure".
  const State & configure();
  /// @brief Triggers "configure", with the callback's result.
  const State & configure(CallbackReturn & cb_return_code);
  /// @brief Triggers "cleanup".
  const State & cleanup();
  /// @brief Triggers "cleanup", with the callback's result.
  const State & cleanup(CallbackReturn & cb_return_code);
  /// @brief Triggers "activate".
  const State & activate();
  /// @brief Triggers "activate", with the callback's result.
  const State & activate(CallbackReturn & cb_return_code);
  /// @brief Triggers "deactivate".
  const State & deactivate();
  /// @brief Triggers "deactivate", with the callback's result.
  const State & deactivate(CallbackReturn & cb_return_code);
  /// @brief Triggers "shutdown" from whichever primary state the node is in.
  const State & shutdown();
  /// @brief Triggers "shutdown", with the callback's result.
  const State & shutdown(CallbackReturn & cb_return_code);

  /// @brief Replaces on_configure by `fcn`.
  bool register_on_configure(std::function<CallbackReturn(const State &)> fcn);
  /// @brief Replaces on_cleanup by `fcn`.
  bool register_on_cleanup(std::function<CallbackReturn(const State &)> fcn);
  /// @brief Replaces on_shutdown by `fcn`.
  bool register_on_shutdown(std::function<CallbackReturn(const State &)> fcn);
  /// @brief Replaces on_activate by `fcn`.
  bool register_on_activate(std::function<CallbackReturn(const State &)> fcn);
  /// @brief Replaces on_deactivate by `fcn`.
  bool register_on_deactivate(std::function<CallbackReturn(const State &)> fcn);
  /// @brief Replaces on_error by `fcn`.
  bool register_on_error(std::function<CallbackReturn(const State &)> fcn);

  /// @brief Activates the node's managed entities (none in this library) and returns SUCCESS.
  CallbackReturn on_activate(const State & previous_state) override;
  /// @brief Deactivates the node's managed entities (none in this library) and returns SUCCESS.
  CallbackReturn on_deactivate(const State & previous_state) override;

private:
  class LifecycleNodeInterfaceImpl;
  std::unique_ptr<LifecycleNodeInterfaceImpl> impl_;
};

}  // namespace rclcpp_lifecycle

#endif  // RCLCPP_LIFECYCLE__LIFECYCLE_NODE_HPP_
