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

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"
#include "lifecycle_msgs/msg/transition_description.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rcl_lifecycle/rcl_lifecycle.h"
#include "rclcpp/logging.hpp"
#include "rclcpp/publisher.hpp"
#include "rclcpp/service.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "rmw/types.h"

namespace rclcpp_lifecycle
{

namespace node_interfaces
{

using CallbackReturn = LifecycleNodeInterface::CallbackReturn;

// The default hooks report SUCCESS, so a node that overrides none of them passes through the
// ordinary transitions.
CallbackReturn LifecycleNodeInterface::on_configure(const State &)
{
  return CallbackReturn::SUCCESS;
}
CallbackReturn LifecycleNodeInterface::on_cleanup(const State &) { return CallbackReturn::SUCCESS; }
// The outcome matters less here than elsewhere: by the table below both SUCCESS and FAILURE end in
// finalized, and only an error goes to errorprocessing.
CallbackReturn LifecycleNodeInterface::on_shutdown(const State &)
{
  return CallbackReturn::SUCCESS;
}
CallbackReturn LifecycleNodeInterface::on_activate(const State &)
{
  return CallbackReturn::SUCCESS;
}
CallbackReturn LifecycleNodeInterface::on_deactivate(const State &)
{
  return CallbackReturn::SUCCESS;
}
// SUCCESS from this hook means the error was dealt with and leads back to unconfigured, from where
// the node can be configured again.
CallbackReturn LifecycleNodeInterface::on_error(const State &) { return CallbackReturn::SUCCESS; }

}  // namespace node_interfaces

namespace
{

using StateMsg = lifecycle_msgs::msg::State;
using TransitionMsg = lifecycle_msgs::msg::Transition;

// rcl's error text for a transition id that is not valid now, with the location it appends
// (as from a source build of Humble), so logs read like those of a real node.
constexpr const char * kTransitionNotRegistered =
  "Transition is not registered., at "
  "/tmp/ws/src/ros2/rcl/rcl_lifecycle/src/rcl_lifecycle.c:355";

// One row of kStates. A row's position is also the index of the state in states_ and of its
// outgoing edges in valid_.
struct StateEntry
{
  uint8_t id;
  const char * label;
};

// Registration order of rcl's default state machine; services and getters keep it.
constexpr StateEntry kStates[] = {
  {StateMsg::PRIMARY_STATE_UNKNOWN, "unknown"},
  {StateMsg::PRIMARY_STATE_UNCONFIGURED, "unconfigured"},
  {StateMsg::PRIMARY_STATE_INACTIVE, "inactive"},
  {StateMsg::PRIMARY_STATE_ACTIVE, "active"},
  {StateMsg::PRIMARY_STATE_FINALIZED, "finalized"},
  {StateMsg::TRANSITION_STATE_CONFIGURING, "configuring"},
  {StateMsg::TRANSITION_STATE_CLEANINGUP, "cleaningup"},
  {StateMsg::TRANSITION_STATE_SHUTTINGDOWN, "shuttingdown"},
  {StateMsg::TRANSITION_STATE_ACTIVATING, "activating"},
  {StateMsg::TRANSITION_STATE_DEACTIVATING, "deactivating"},
  {StateMsg::TRANSITION_STATE_ERRORPROCESSING, "errorprocessing"},
};

// One edge of the state graph. start and goal are state ids, which build_state_machine() turns
// into pointers, so both must appear in kStates.
struct TransitionEntry
{
  uint8_t id;
  const char * label;
  uint8_t start;
  uint8_t goal;
};

// These labels repeat for every transition state. They are unique only among the edges leaving one
// state, so a lookup by label has to start from the current state.
constexpr const char * kSuccess = "transition_success";
constexpr const char * kFailure = "transition_failure";
constexpr const char * kError = "transition_error";

// A requested transition leads to a transition state, and the callback's result picks the edge out
// of it. Activating from inactive ends in active on success, in inactive on failure and in
// errorprocessing on error. Errors in errorprocessing itself end in finalized, so error handling
// cannot loop. No edge leaves unknown or finalized.
constexpr TransitionEntry kTransitions[] = {
  {TransitionMsg::TRANSITION_CONFIGURE, "configure", StateMsg::PRIMARY_STATE_UNCONFIGURED,
   StateMsg::TRANSITION_STATE_CONFIGURING},
  {TransitionMsg::TRANSITION_ON_CONFIGURE_SUCCESS, kSuccess, StateMsg::TRANSITION_STATE_CONFIGURING,
   StateMsg::PRIMARY_STATE_INACTIVE},
  {TransitionMsg::TRANSITION_ON_CONFIGURE_FAILURE, kFailure, StateMsg::TRANSITION_STATE_CONFIGURING,
   StateMsg::PRIMARY_STATE_UNCONFIGURED},
  {TransitionMsg::TRANSITION_ON_CONFIGURE_ERROR, kError, StateMsg::TRANSITION_STATE_CONFIGURING,
   StateMsg::TRANSITION_STATE_ERRORPROCESSING},
  {TransitionMsg::TRANSITION_CLEANUP, "cleanup", StateMsg::PRIMARY_STATE_INACTIVE,
   StateMsg::TRANSITION_STATE_CLEANINGUP},
  {TransitionMsg::TRANSITION_ON_CLEANUP_SUCCESS, kSuccess, StateMsg::TRANSITION_STATE_CLEANINGUP,
   StateMsg::PRIMARY_STATE_UNCONFIGURED},
  {TransitionMsg::TRANSITION_ON_CLEANUP_FAILURE, kFailure, StateMsg::TRANSITION_STATE_CLEANINGUP,
   StateMsg::PRIMARY_STATE_INACTIVE},
  {TransitionMsg::TRANSITION_ON_CLEANUP_ERROR, kError, StateMsg::TRANSITION_STATE_CLEANINGUP,
   StateMsg::TRANSITION_STATE_ERRORPROCESSING},
  {TransitionMsg::TRANSITION_ACTIVATE, "activate", StateMsg::PRIMARY_STATE_INACTIVE,
   StateMsg::TRANSITION_STATE_ACTIVATING},
  {TransitionMsg::TRANSITION_ON_ACTIVATE_SUCCESS, kSuccess, StateMsg::TRANSITION_STATE_ACTIVATING,
   StateMsg::PRIMARY_STATE_ACTIVE},
  {TransitionMsg::TRANSITION_ON_ACTIVATE_FAILURE, kFailure, StateMsg::TRANSITION_STATE_ACTIVATING,
   StateMsg::PRIMARY_STATE_INACTIVE},
  {TransitionMsg::TRANSITION_ON_ACTIVATE_ERROR, kError, StateMsg::TRANSITION_STATE_ACTIVATING,
   StateMsg::TRANSITION_STATE_ERRORPROCESSING},
  {TransitionMsg::TRANSITION_DEACTIVATE, "deactivate", StateMsg::PRIMARY_STATE_ACTIVE,
   StateMsg::TRANSITION_STATE_DEACTIVATING},
  {TransitionMsg::TRANSITION_ON_DEACTIVATE_SUCCESS, kSuccess,
   StateMsg::TRANSITION_STATE_DEACTIVATING, StateMsg::PRIMARY_STATE_INACTIVE},
  {TransitionMsg::TRANSITION_ON_DEACTIVATE_FAILURE, kFailure,
   StateMsg::TRANSITION_STATE_DEACTIVATING, StateMsg::PRIMARY_STATE_ACTIVE},
  {TransitionMsg::TRANSITION_ON_DEACTIVATE_ERROR, kError, StateMsg::TRANSITION_STATE_DEACTIVATING,
   StateMsg::TRANSITION_STATE_ERRORPROCESSING},
  {TransitionMsg::TRANSITION_UNCONFIGURED_SHUTDOWN, "shutdown",
   StateMsg::PRIMARY_STATE_UNCONFIGURED, StateMsg::TRANSITION_STATE_SHUTTINGDOWN},
  {TransitionMsg::TRANSITION_INACTIVE_SHUTDOWN, "shutdown", StateMsg::PRIMARY_STATE_INACTIVE,
   StateMsg::TRANSITION_STATE_SHUTTINGDOWN},
  {TransitionMsg::TRANSITION_ACTIVE_SHUTDOWN, "shutdown", StateMsg::PRIMARY_STATE_ACTIVE,
   StateMsg::TRANSITION_STATE_SHUTTINGDOWN},
  {TransitionMsg::TRANSITION_ON_SHUTDOWN_SUCCESS, kSuccess, StateMsg::TRANSITION_STATE_SHUTTINGDOWN,
   StateMsg::PRIMARY_STATE_FINALIZED},
  {TransitionMsg::TRANSITION_ON_SHUTDOWN_FAILURE, kFailure, StateMsg::TRANSITION_STATE_SHUTTINGDOWN,
   StateMsg::PRIMARY_STATE_FINALIZED},
  {TransitionMsg::TRANSITION_ON_SHUTDOWN_ERROR, kError, StateMsg::TRANSITION_STATE_SHUTTINGDOWN,
   StateMsg::TRANSITION_STATE_ERRORPROCESSING},
  {TransitionMsg::TRANSITION_ON_ERROR_SUCCESS, kSuccess, StateMsg::TRANSITION_STATE_ERRORPROCESSING,
   StateMsg::PRIMARY_STATE_UNCONFIGURED},
  {TransitionMsg::TRANSITION_ON_ERROR_FAILURE, kFailure, StateMsg::TRANSITION_STATE_ERRORPROCESSING,
   StateMsg::PRIMARY_STATE_FINALIZED},
  {TransitionMsg::TRANSITION_ON_ERROR_ERROR, kError, StateMsg::TRANSITION_STATE_ERRORPROCESSING,
   StateMsg::PRIMARY_STATE_FINALIZED},
};

constexpr size_t kStateCount = sizeof(kStates) / sizeof(kStates[0]);
constexpr size_t kTransitionCount = sizeof(kTransitions) / sizeof(kTransitions[0]);

// Used for the events and the service replies. The state must not be null.
lifecycle_msgs::msg::State to_msg(const rcl_lifecycle_state_t * state)
{
  lifecycle_msgs::msg::State msg;
  msg.id = state->id;
  msg.label = state->label;
  return msg;
}

lifecycle_msgs::msg::TransitionDescription to_msg(const rcl_lifecycle_transition_t & transition)
{
  lifecycle_msgs::msg::TransitionDescription msg;
  // The rcl struct has a wider id than the message. The ids come from uint8_t fields of the table,
  // so the cast loses nothing.
  msg.transition.id = static_cast<uint8_t>(transition.id);
  msg.transition.label = transition.label;
  msg.start_state = to_msg(transition.start);
  msg.goal_state = to_msg(transition.goal);
  return msg;
}

}  // namespace

using CallbackReturn = node_interfaces::LifecycleNodeInterface::CallbackReturn;
using CallbackFunction = std::function<CallbackReturn(const State &)>;

// Holds the state machine, the callbacks and the ROS interfaces of a node. mutex_ guards current_,
// current_state_ and callbacks_. The state and transition tables are filled in the constructor and
// not changed afterwards, so they are read without it and pointers into them stay valid.
class LifecycleNode::LifecycleNodeInterfaceImpl
{
public:
  LifecycleNodeInterfaceImpl(LifecycleNode & node, bool enable_communication_interface)
  : node_(node)
  {
    // rcl_lifecycle makes this publisher with or without the communication interface.
    using EventPublisher = rclcpp::Publisher<lifecycle_msgs::msg::TransitionEvent>;
    transition_event_pub_ = std::make_shared<EventPublisher>(
      node_.get_node_base_interface(), "~/transition_event", rclcpp::QoS(10));
    // Must come before current_ is set, as that points into states_. The services come last
    // because their handlers need both.
    build_state_machine();
    current_ = find_state(lifecycle_msgs::msg::State::PRIMARY_STATE_UNCONFIGURED);
    current_state_ = State(current_);
    if (enable_communication_interface) {
      create_services();
    }
  }

  bool register_callback(uint8_t state_id, CallbackFunction fcn)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces a callback registered earlier for the same state. A callback that is already
    // running is not affected, since execute_callback() works on a copy.
    callbacks_[state_id] = std::move(fcn);
    return true;
  }

  // One member, re-pointed at each call: a reference taken earlier shows the state as of the
  // latest call (or trigger), as in rclcpp_lifecycle.
  const State & get_current_state()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_state_ = State(current_);
    return current_state_;
  }

  std::vector<State> get_available_states() const
  {
    std::vector<State> result;
    for (const auto & state : states_) {
      result.emplace_back(&state);
    }
    return result;
  }

  std::vector<Transition> get_available_transitions()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Transition> result;
    // Lists the edges out of the current state only: two for unconfigured (configure and
    // shutdown), none for finalized. While a callback runs it gives the three outcome edges.
    for (unsigned int i = 0; i < current_->valid_transition_size; ++i) {
      result.emplace_back(&current_->valid_transitions[i]);
    }
    return result;
  }

  // Every edge of the graph in table order, whatever the current state. Nothing here changes after
  // construction, so no lock is taken.
  std::vector<Transition> get_transition_graph() const
  {
    std::vector<Transition> result;
    for (const auto & transition : transitions_) {
      result.emplace_back(&transition);
    }
    return result;
  }

  // A transition that does not start leaves cb_return_code as the caller had it.
  const State & trigger_transition_by_label(const char * label, CallbackReturn & cb_return_code)
  {
    // The lock covers the lookup alone because change_state() takes the same mutex. If the state
    // moves in between, change_state() checks the id again and refuses it.
    const rcl_lifecycle_transition_t * transition = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      transition = rcl_lifecycle_get_transition_by_label(current_, label);
    }
    // A label that does not lead out of the current state does nothing and logs nothing; the
    // caller sees it from the unchanged state returned.
    if (transition != nullptr) {
      change_state(static_cast<uint8_t>(transition->id), cb_return_code);
    }
    return get_current_state();
  }

  // Unlike the variant by label, an id that is not valid now is logged as an error by
  // change_state().
  const State & trigger_transition_by_id(uint8_t id, CallbackReturn & cb_return_code)
  {
    change_state(id, cb_return_code);
    return get_current_state();
  }

private:
  // Builds the graph in three passes: the states, then the edges that point to them, then the list
  // of outgoing edges for each state. The order matters because raw pointers into the vectors are
  // kept.
  void build_state_machine()
  {
    // Sized once up front. Growing states_ later would move its elements and break the start and
    // goal pointers.
    states_.resize(kStateCount);
    valid_.resize(kStateCount);
    for (size_t i = 0; i < kStateCount; ++i) {
      states_[i] = rcl_lifecycle_state_t{kStates[i].label, kStates[i].id, nullptr, 0};
    }
    for (const auto & entry : kTransitions) {
      rcl_lifecycle_state_t * start = find_state(entry.start);
      rcl_lifecycle_transition_t transition{entry.label, entry.id, start, find_state(entry.goal)};
      transitions_.push_back(transition);
      // The pointer difference gives the state's index. "configure" starts at unconfigured, the
      // second row of kStates, so it is added to valid_[1].
      valid_[start - states_.data()].push_back(transition);
    }
    // Runs after all edges are in, since push_back may move the data these pointers refer to.
    // States without outgoing edges get null and size 0.
    for (size_t i = 0; i < kStateCount; ++i) {
      states_[i].valid_transitions = valid_[i].empty() ? nullptr : valid_[i].data();
      states_[i].valid_transition_size = static_cast<unsigned int>(valid_[i].size());
    }
  }

  // A linear search over the eleven states; null if the id is unknown. The callers here do not
  // check for that, so every id they pass has to be listed in kStates.
  rcl_lifecycle_state_t * find_state(uint8_t id)
  {
    for (auto & state : states_) {
      if (state.id == id) {
        return &state;
      }
    }
    return nullptr;
  }

  // The caller holds mutex_ and passes a pointer into states_.
  void set_current(const rcl_lifecycle_state_t * state) { current_ = state; }

  // Called under the mutex, so events go out in the order of the changes. As rcl_lifecycle:
  // timestamp and transition stay zero, only the states are filled in.
  void publish_transition(const rcl_lifecycle_transition_t & transition)
  {
    lifecycle_msgs::msg::TransitionEvent event;
    event.start_state = to_msg(transition.start);
    event.goal_state = to_msg(transition.goal);
    // A failure to publish must not stop the transition, whose state has already been changed by
    // then.
    try {
      transition_event_pub_->publish(event);
    } catch (const std::exception &) {
      // The context is going away; nobody is left to hear it.
    }
  }

  // Follows the transition_success/failure/error edge out of the current transition state.
  void finish(const char * label)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const rcl_lifecycle_transition_t * transition =
      rcl_lifecycle_get_transition_by_label(current_, label);
    // If the current state has no edge with this label, the state stays as it is and no event goes
    // out.
    if (transition != nullptr) {
      set_current(transition->goal);
      publish_transition(*transition);
    }
  }

  static const char * label_for(CallbackReturn code)
  {
    switch (code) {
      case CallbackReturn::SUCCESS:
        return kSuccess;
      case CallbackReturn::FAILURE:
        return kFailure;
      // ERROR and any value outside the enum are handled alike, which matches the test for the
      // error path in change_state().
      default:
        return kError;
    }
  }

  // Runs the callback registered for a transition state and turns what happened into a result. It
  // takes mutex_ itself, so the caller must not hold it.
  CallbackReturn execute_callback(uint8_t state_id, const State & previous_state)
  {
    CallbackFunction callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = callbacks_.find(state_id);
      if (it == callbacks_.end()) {
        // With no callback registered the transition simply succeeds.
        return CallbackReturn::SUCCESS;
      }
      // Copied so that it can run without the lock and stays usable if another thread registers a
      // new one meanwhile.
      callback = it->second;
    }
    // An exception derived from std::exception becomes ERROR. If on_activate throws one, the node
    // goes to errorprocessing and the error callback runs.
    try {
      return callback(previous_state);
    } catch (const std::exception & e) {
      RCLCPP_ERROR(node_.get_logger(), "Caught exception in callback for transition %d", state_id);
      RCLCPP_ERROR(node_.get_logger(), "Original error: %s", e.what());
      return CallbackReturn::ERROR;
    }
  }

  // The mutex is not held while a callback runs: another trigger meanwhile sees the
  // transition state and is refused, as rcl refuses it.
  bool change_state(uint8_t transition_id, CallbackReturn & cb_return_code)
  {
    // Carries out a whole transition: enter the transition state, run its callback, then follow
    // the edge for the result. A configure callback that returns FAILURE takes the node from
    // unconfigured to configuring and back, with an event for each of the two steps.
    const rcl_lifecycle_state_t * initial = nullptr;
    const rcl_lifecycle_state_t * transition_state = nullptr;
    {
      // Lookup and state change share one locked section, so of two triggers arriving together
      // only one can start from this state.
      std::lock_guard<std::mutex> lock(mutex_);
      initial = current_;
      const rcl_lifecycle_transition_t * transition =
        rcl_lifecycle_get_transition_by_id(current_, transition_id);
      if (transition != nullptr) {
        set_current(transition->goal);
        publish_transition(*transition);
        transition_state = current_;
      }
    }
    // Refused: the state is unchanged and no event was sent. initial stays valid for the message
    // since it points into the fixed table.
    if (transition_state == nullptr) {
      RCLCPP_ERROR(
        node_.get_logger(), "Unable to start transition %u from current state %s: %s",
        static_cast<unsigned int>(transition_id), initial->label, kTransitionNotRegistered);
      return false;
    }
    // The callback is given the state the node came from, not the transition state it is in now.
    const State initial_state(initial);
    cb_return_code = execute_callback(transition_state->id, initial_state);
    finish(label_for(cb_return_code));
    // finish() has already moved the node to errorprocessing here.
    if (cb_return_code != CallbackReturn::SUCCESS && cb_return_code != CallbackReturn::FAILURE) {
      // (sic) the wording of the real library
      RCLCPP_WARN(node_.get_logger(), "Error occurred while doing error handling.");
      // The error callback gets the same initial state as the failed one. SUCCESS leads to
      // unconfigured, anything else to finalized. Its result stays local, so the caller still sees
      // the error that started this.
      const CallbackReturn error_code = execute_callback(
        lifecycle_msgs::msg::State::TRANSITION_STATE_ERRORPROCESSING, initial_state);
      finish(label_for(error_code));
    }
    // True means that the transition was started, not that it succeeded; cb_return_code tells
    // that.
    return true;
  }

  // The handlers capture this and work on the same state machine as direct calls on the node, so
  // both ways of triggering follow the same rules.
  void create_services()
  {
    using lifecycle_msgs::srv::ChangeState;
    using lifecycle_msgs::srv::GetAvailableStates;
    using lifecycle_msgs::srv::GetAvailableTransitions;
    using lifecycle_msgs::srv::GetState;
    using Header = std::shared_ptr<rmw_request_id_t>;

    // Default (mutually exclusive) group: a node in a long transition answers nothing else.
    srv_change_state_ = node_.create_service<ChangeState>(
      "~/change_state",
      [this](
        const Header, const std::shared_ptr<ChangeState::Request> request,
        std::shared_ptr<ChangeState::Response> response) { on_change_state(*request, *response); });
    srv_get_state_ = node_.create_service<GetState>(
      "~/get_state", [this](
                       const Header, const std::shared_ptr<GetState::Request>,
                       std::shared_ptr<GetState::Response> response) {
        // If another thread is in the middle of a transition, this reports the transition state,
        // such as configuring.
        std::lock_guard<std::mutex> lock(mutex_);
        response->current_state = to_msg(current_);
      });
    srv_get_available_states_ = node_.create_service<GetAvailableStates>(
      "~/get_available_states", [this](
                                  const Header, const std::shared_ptr<GetAvailableStates::Request>,
                                  std::shared_ptr<GetAvailableStates::Response> response) {
        // Needs no lock, as the states are fixed after construction.
        for (const auto & state : states_) {
          response->available_states.push_back(to_msg(&state));
        }
      });
    srv_get_available_transitions_ = node_.create_service<GetAvailableTransitions>(
      "~/get_available_transitions",
      [this](
        const Header, const std::shared_ptr<GetAvailableTransitions::Request>,
        std::shared_ptr<GetAvailableTransitions::Response> response) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (unsigned int i = 0; i < current_->valid_transition_size; ++i) {
          response->available_transitions.push_back(to_msg(current_->valid_transitions[i]));
        }
      });
    // Uses the same service type as the one above but returns all edges, not just those valid now.
    srv_get_transition_graph_ = node_.create_service<GetAvailableTransitions>(
      "~/get_transition_graph",
      [this](
        const Header, const std::shared_ptr<GetAvailableTransitions::Request>,
        std::shared_ptr<GetAvailableTransitions::Response> response) {
        for (const auto & transition : transitions_) {
          response->available_transitions.push_back(to_msg(transition));
        }
      });
  }

  // Answers a change request after the transition has run to its end, so a slow callback delays
  // the reply.
  void on_change_state(
    const lifecycle_msgs::srv::ChangeState::Request & request,
    lifecycle_msgs::srv::ChangeState::Response & response)
  {
    uint8_t transition_id = request.transition.id;
    // A non-empty label wins over the id: callers that name a transition leave the id at 0.
    if (!request.transition.label.empty()) {
      const rcl_lifecycle_transition_t * transition = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Resolved from the current state, so "shutdown" finds the id that fits it: one each for
        // unconfigured, inactive and active.
        transition =
          rcl_lifecycle_get_transition_by_label(current_, request.transition.label.c_str());
      }
      // An unknown or currently invalid name is turned down here, without reaching change_state()
      // and its log message.
      if (transition == nullptr) {
        response.success = false;
        return;
      }
      transition_id = static_cast<uint8_t>(transition->id);
    }
    CallbackReturn cb_return_code = CallbackReturn::FAILURE;
    const bool started = change_state(transition_id, cb_return_code);
    // Both parts are needed. If on_configure returns FAILURE the transition did start and finish,
    // back in unconfigured, but the caller is told false.
    response.success = started && cb_return_code == CallbackReturn::SUCCESS;
  }

  LifecycleNode & node_;
  rclcpp::Publisher<lifecycle_msgs::msg::TransitionEvent>::SharedPtr transition_event_pub_;
  // current_ and the edges point into this vector, so it must not be resized after
  // build_state_machine().
  std::vector<rcl_lifecycle_state_t> states_;
  std::vector<rcl_lifecycle_transition_t> transitions_;
  // valid_[i] stores the outgoing edges of states_[i] and backs its valid_transitions pointer. The
  // edges are copies of those in transitions_.
  std::vector<std::vector<rcl_lifecycle_transition_t>> valid_;

  std::mutex mutex_;
  // Points into states_ and is not null once the constructor has finished, which is why the
  // methods use it unchecked.
  const rcl_lifecycle_state_t * current_ = nullptr;
  // Backs the references returned by get_current_state(), so it has to live as long as this object
  // and not in a local variable.
  State current_state_;
  // Keyed by the id of the transition state in which the callback runs, not by the id of the
  // transition that leads there.
  std::map<uint8_t, CallbackFunction> callbacks_;

  // Declared after the state and the mutex that the handlers use. Members are destroyed in reverse
  // order, so the services are let go first.
  rclcpp::Service<lifecycle_msgs::srv::ChangeState>::SharedPtr srv_change_state_;
  rclcpp::Service<lifecycle_msgs::srv::GetState>::SharedPtr srv_get_state_;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableStates>::SharedPtr srv_get_available_states_;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableTransitions>::SharedPtr
    srv_get_available_transitions_;
  rclcpp::Service<lifecycle_msgs::srv::GetAvailableTransitions>::SharedPtr
    srv_get_transition_graph_;
};

LifecycleNode::LifecycleNode(
  const std::string & node_name, const rclcpp::NodeOptions & options,
  bool enable_communication_interface)
: LifecycleNode(node_name, "", options, enable_communication_interface)
{
}

// The base NodeCore is complete before impl_ is made, which needs it to create the publisher and
// the services. The hooks are registered after that.
LifecycleNode::LifecycleNode(
  const std::string & node_name, const std::string & namespace_,
  const rclcpp::NodeOptions & options, bool enable_communication_interface)
: NodeCore(node_name, namespace_, options)
, impl_(std::make_unique<LifecycleNodeInterfaceImpl>(*this, enable_communication_interface))
{
  using Interface = node_interfaces::LifecycleNodeInterface;
  // Bound through the base so that overrides in derived classes are the ones called.
  auto bind = [this](CallbackReturn (Interface::*hook)(const rclcpp_lifecycle::State &)) {
    return [this, hook](const rclcpp_lifecycle::State & previous_state) {
      // A call through a member pointer to a virtual function is resolved when it runs. Binding
      // here, before the derived class is constructed, therefore still reaches its override later.
      return (this->*hook)(previous_state);
    };
  };
  // These are ordinary registrations. A later register_on_configure() by the user replaces this
  // one, and the virtual on_configure() is then no longer called by the transition.
  register_on_configure(bind(&Interface::on_configure));
  register_on_cleanup(bind(&Interface::on_cleanup));
  register_on_shutdown(bind(&Interface::on_shutdown));
  register_on_activate(bind(&Interface::on_activate));
  register_on_deactivate(bind(&Interface::on_deactivate));
  register_on_error(bind(&Interface::on_error));
}

// Defined here and not in the class because impl_ is a unique_ptr, whose deleter needs the
// complete type of LifecycleNodeInterfaceImpl.
LifecycleNode::~LifecycleNode() = default;

const State & LifecycleNode::get_current_state() { return impl_->get_current_state(); }

std::vector<State> LifecycleNode::get_available_states() { return impl_->get_available_states(); }

std::vector<Transition> LifecycleNode::get_available_transitions()
{
  return impl_->get_available_transitions();
}

std::vector<Transition> LifecycleNode::get_transition_graph()
{
  return impl_->get_transition_graph();
}

// Only the id of the given transition is used. The callback's result is dropped, so the returned
// state is what shows the outcome.
const State & LifecycleNode::trigger_transition(const Transition & transition)
{
  CallbackReturn code;
  return trigger_transition(transition.id(), code);
}

const State & LifecycleNode::trigger_transition(
  const Transition & transition, CallbackReturn & cb_return_code)
{
  return trigger_transition(transition.id(), cb_return_code);
}

const State & LifecycleNode::trigger_transition(uint8_t transition_id)
{
  CallbackReturn code;
  return trigger_transition(transition_id, code);
}

// The other trigger_transition() overloads end up here. The returned reference is to the shared
// member, so a later call changes what it shows.
const State & LifecycleNode::trigger_transition(
  uint8_t transition_id, CallbackReturn & cb_return_code)
{
  return impl_->trigger_transition_by_id(transition_id, cb_return_code);
}

// By id as rclcpp_lifecycle does, so an invalid one logs rcl's WARN and rclcpp's ERROR; only
// shutdown, whose id depends on the state, goes by label.
#define RCLCPP_LIFECYCLE_BY_ID_(method, id)                            \
  const State & LifecycleNode::method()                                \
  {                                                                    \
    CallbackReturn code;                                               \
    return impl_->trigger_transition_by_id(id, code);                  \
  }                                                                    \
  const State & LifecycleNode::method(CallbackReturn & cb_return_code) \
  {                                                                    \
    return impl_->trigger_transition_by_id(id, cb_return_code);        \
  }

// Each use defines two overloads, one that drops the callback's result and one that hands it back.
// configure() called in the active state is refused with an error in the log and returns active.
RCLCPP_LIFECYCLE_BY_ID_(configure, TransitionMsg::TRANSITION_CONFIGURE)
RCLCPP_LIFECYCLE_BY_ID_(cleanup, TransitionMsg::TRANSITION_CLEANUP)
RCLCPP_LIFECYCLE_BY_ID_(activate, TransitionMsg::TRANSITION_ACTIVATE)
RCLCPP_LIFECYCLE_BY_ID_(deactivate, TransitionMsg::TRANSITION_DEACTIVATE)
#undef RCLCPP_LIFECYCLE_BY_ID_

const State & LifecycleNode::shutdown()
{
  CallbackReturn code;
  // In the finalized state there is no edge with this label, so a second shutdown returns the
  // current state and runs no callback.
  return impl_->trigger_transition_by_label(rcl_lifecycle_shutdown_label, code);
}

const State & LifecycleNode::shutdown(CallbackReturn & cb_return_code)
{
  // If no shutdown is possible from the current state, cb_return_code is not written; callers
  // should set it beforehand if they read it.
  return impl_->trigger_transition_by_label(rcl_lifecycle_shutdown_label, cb_return_code);
}

// This and the registrations below store the callback under the transition state it belongs to.
// The state passed to it is the one the node was in before the transition.
bool LifecycleNode::register_on_configure(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_CONFIGURING, std::move(fcn));
}

bool LifecycleNode::register_on_cleanup(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_CLEANINGUP, std::move(fcn));
}

// One callback serves all three shutdown transitions, as they share the shuttingdown state. The
// state passed in tells which of them is running.
bool LifecycleNode::register_on_shutdown(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_SHUTTINGDOWN, std::move(fcn));
}

bool LifecycleNode::register_on_activate(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_ACTIVATING, std::move(fcn));
}

bool LifecycleNode::register_on_deactivate(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_DEACTIVATING, std::move(fcn));
}

// Called after another callback has reported an error or thrown. Its result decides whether the
// node returns to unconfigured or ends in finalized.
bool LifecycleNode::register_on_error(std::function<CallbackReturn(const State &)> fcn)
{
  return impl_->register_callback(
    lifecycle_msgs::msg::State::TRANSITION_STATE_ERRORPROCESSING, std::move(fcn));
}

// A derived class that overrides this hook may call it for the default result; it does nothing
// beyond returning SUCCESS.
CallbackReturn LifecycleNode::on_activate(const State &) { return CallbackReturn::SUCCESS; }

CallbackReturn LifecycleNode::on_deactivate(const State &) { return CallbackReturn::SUCCESS; }

}  // namespace rclcpp_lifecycle
