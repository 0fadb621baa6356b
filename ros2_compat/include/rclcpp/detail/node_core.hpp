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
#ifndef RCLCPP__DETAIL__NODE_CORE_HPP_
#define RCLCPP__DETAIL__NODE_CORE_HPP_

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rcl_interfaces/msg/log.hpp"
#include "rcl_interfaces/msg/parameter_descriptor.hpp"
#include "rcl_interfaces/msg/parameter_event.hpp"
#include "rcl_interfaces/msg/set_parameters_result.hpp"
#include "rclcpp/callback_group.hpp"
#include "rclcpp/client.hpp"
#include "rclcpp/clock.hpp"
#include "rclcpp/detail/node_parameters.hpp"
#include "rclcpp/detail/parameter_service.hpp"
#include "rclcpp/exceptions.hpp"
#include "rclcpp/logger.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/node_interfaces/node_graph_interface.hpp"
#include "rclcpp/node_options.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"
#include "rclcpp/publisher.hpp"
#include "rclcpp/qos.hpp"
#include "rclcpp/service.hpp"
#include "rclcpp/subscription.hpp"
#include "rclcpp/time.hpp"
#include "rclcpp/timer.hpp"
#include "rmw/qos_profiles.h"

namespace rclcpp
{
namespace detail
{

/// What rclcpp::Node and rclcpp_lifecycle::LifecycleNode have in common.
class NodeCore
{
public:
  // options is taken by const reference while the node has its own options_ member, and namespace_
  // is a plain parameter despite its trailing underscore; no field has that name.
  NodeCore(
    const std::string & node_name, const std::string & namespace_,
    const rclcpp::NodeOptions & options);
  // Virtual, so that deleting a derived node through a NodeCore pointer runs the derived
  // destructor too.
  virtual ~NodeCore();

  // The state sits behind shared pointers, so a member-wise copy would be a second handle on the
  // same node base, parameters and services rather than a new node.
  NodeCore(const NodeCore &) = delete;
  NodeCore & operator=(const NodeCore &) = delete;

  const char * get_name() const { return node_base_->get_name(); }
  const char * get_namespace() const { return node_base_->get_namespace(); }
  rclcpp::Logger get_logger() const { return logger_; }
  // Returns a reference into this object, valid only as long as the node lives; copy the options
  // to keep them longer.
  const rclcpp::NodeOptions & get_node_options() const { return options_; }
  // Hands out shared ownership: a caller that keeps the pointer keeps the node base alive after
  // this object is destroyed.
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr get_node_base_interface()
  {
    return node_base_;
  }

  rclcpp::node_interfaces::NodeGraphInterface::SharedPtr get_node_graph_interface()
  {
    return node_graph_;
  }

  // Converts the concrete NodeParameters to its interface; both pointers share one object, so
  // changes made through either are seen by the other.
  rclcpp::node_interfaces::NodeParametersInterface::SharedPtr get_node_parameters_interface()
  {
    return parameters_;
  }

  // With automatically_add_to_executor_with_node set to false, an executor given the node does not
  // pick the group up; the group has to be added to an executor explicitly.
  rclcpp::CallbackGroup::SharedPtr create_callback_group(
    rclcpp::CallbackGroupType group_type, bool automatically_add_to_executor_with_node = true)
  {
    return node_base_->create_callback_group(group_type, automatically_add_to_executor_with_node);
  }

  // The service is fully built before add_waitable registers it with a group, so an exception from
  // its constructor leaves nothing registered. A null group is passed on as it is, leaving
  // add_waitable to deal with it.
  template <typename ServiceT, typename CallbackT>
  typename rclcpp::Service<ServiceT>::SharedPtr create_service(
    const std::string & service_name, CallbackT && callback,
    const rmw_qos_profile_t & qos_profile = rmw_qos_profile_services_default,
    rclcpp::CallbackGroup::SharedPtr group = nullptr)
  {
    auto service = std::make_shared<rclcpp::Service<ServiceT>>(
      node_base_, service_name, std::forward<CallbackT>(callback), qos_profile);
    add_waitable(service, group, "service");
    return service;
  }

  template <typename ServiceT>
  typename rclcpp::Client<ServiceT>::SharedPtr create_client(
    const std::string & service_name,
    const rmw_qos_profile_t & qos_profile = rmw_qos_profile_services_default,
    rclcpp::CallbackGroup::SharedPtr group = nullptr)
  {
    auto client = std::make_shared<rclcpp::Client<ServiceT>>(node_base_, service_name, qos_profile);
    add_waitable(client, group, "client");
    return client;
  }

  // Takes no callback group, unlike services, clients and timers: add_waitable gets a null group
  // for every subscription made here.
  template <typename MessageT, typename CallbackT>
  typename rclcpp::Subscription<MessageT>::SharedPtr create_subscription(
    const std::string & topic_name, const rclcpp::QoS & qos, CallbackT && callback)
  {
    auto subscription = std::make_shared<rclcpp::Subscription<MessageT>>(
      node_base_, topic_name, qos, std::forward<CallbackT>(callback));
    add_waitable(subscription, nullptr, "subscription");
    return subscription;
  }

  template <typename DurationRepT = int64_t, typename DurationT = std::milli, typename CallbackT>
  typename rclcpp::WallTimer<CallbackT>::SharedPtr create_wall_timer(
    std::chrono::duration<DurationRepT, DurationT> period, CallbackT callback,
    rclcpp::CallbackGroup::SharedPtr group = nullptr)
  {
    // The sign is checked after the conversion, which truncates toward zero. A period of 1.5 ms
    // becomes 1500000 ns, -1 ms becomes -1000000 ns and throws, and a fractional period of 0.4 ns
    // becomes 0, which is accepted. The period must fit the nanosecond count, about 292 years with
    // 64 bits.
    auto period_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(period);
    if (period_ns < std::chrono::nanoseconds::zero()) {
      throw std::invalid_argument("timer period cannot be negative");
    }
    // The timer gets the context of its node, which need not be the global default one.
    auto timer = std::make_shared<rclcpp::WallTimer<CallbackT>>(
      period_ns, std::move(callback), node_base_->get_context());
    add_timer(timer, group);
    return timer;
  }

  // Parameters, in their Humble forms.
  const rclcpp::ParameterValue & declare_parameter(
    const std::string & name, const rclcpp::ParameterValue & default_value,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor(),
    bool ignore_override = false)
  {
    return parameters_->declare_parameter(
      name, default_value, parameter_descriptor, ignore_override);
  }

  // Being no template, this overload wins when the second argument is a ParameterType, so the
  // enumerator is read as a type and not as a default value.
  const rclcpp::ParameterValue & declare_parameter(
    const std::string & name, rclcpp::ParameterType type,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor{},
    bool ignore_override = false)
  {
    return parameters_->declare_parameter(name, type, parameter_descriptor, ignore_override);
  }

  // Chosen for plain values: declare_parameter("rate", 10) deduces ParameterT as int, an exact
  // match that beats converting to ParameterValue. The auto return type drops references, so the
  // caller gets a value, where the two overloads above return a const reference.
  template <typename ParameterT>
  auto declare_parameter(
    const std::string & name, const ParameterT & default_value,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor(),
    bool ignore_override = false)
  {
    return detail::declare_parameter_with_default<ParameterT>(
      *parameters_, name, default_value, parameter_descriptor, ignore_override);
  }

  // ParameterT appears in no argument and must be spelled out, as in
  // declare_parameter<double>("rate"). No default value is supplied on this path.
  template <typename ParameterT>
  auto declare_parameter(
    const std::string & name,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor(),
    bool ignore_override = false)
  {
    return detail::declare_parameter_by_type<ParameterT>(
      *parameters_, name, parameter_descriptor, ignore_override);
  }

  rclcpp::Parameter get_parameter(const std::string & name) const
  {
    return parameters_->get_parameter(name);
  }
  bool get_parameter(const std::string & name, rclcpp::Parameter & parameter) const
  {
    return parameters_->get_parameter(name, parameter);
  }
  // Stricter than the overload above, which returns the lookup's answer unchanged: a parameter
  // that is found but holds no value also gives false. On false the output argument is left
  // untouched, so callers can preload it with a fallback.
  template <typename ParameterT>
  bool get_parameter(const std::string & name, ParameterT & parameter) const
  {
    rclcpp::Parameter p;
    // The lookup has to come first: p has a meaningful type only once it succeeded, and the short
    // circuit skips the type test otherwise.
    if (
      !parameters_->get_parameter(name, p) ||
      p.get_type() == rclcpp::ParameterType::PARAMETER_NOT_SET) {
      return false;
    }
    parameter = p.get_value<ParameterT>();
    return true;
  }
  bool has_parameter(const std::string & name) const { return parameters_->has_parameter(name); }
  void undeclare_parameter(const std::string & name) { parameters_->undeclare_parameter(name); }
  rcl_interfaces::msg::SetParametersResult set_parameter(const rclcpp::Parameter & parameter)
  {
    return parameters_->set_parameter(parameter);
  }

  rclcpp::Clock::SharedPtr get_clock() { return clock_; }
  // Reads the same clock that get_clock() hands out, so times from both can be compared.
  rclcpp::Time now() { return clock_->now(); }

protected:
  // Shared registration step for services, clients and subscriptions, which all convert to
  // Waitable; kind is the word for the entity, such as "service".
  void add_waitable(
    const std::shared_ptr<rclcpp::detail::Waitable> & waitable,
    rclcpp::CallbackGroup::SharedPtr group, const char * kind);
  // Timers are registered separately, through TimerBase, as they are not passed as Waitables.
  void add_timer(
    const rclcpp::TimerBase::SharedPtr & timer, rclcpp::CallbackGroup::SharedPtr group);

  // Declaration order matters from here on: members are initialised top to bottom and released in
  // reverse. The node base thus exists before the parameters, publishers and services that follow,
  // and this object drops its reference to it after theirs.
  rclcpp::NodeOptions options_;
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_base_;
  // Kept as the concrete type because the declare_parameter templates pass *parameters_ to the
  // detail helpers.
  std::shared_ptr<detail::NodeParameters> parameters_;
  rclcpp::Logger logger_;
  rclcpp::Clock::SharedPtr clock_;
  rclcpp::node_interfaces::NodeGraphInterface::SharedPtr node_graph_;
  std::shared_ptr<rclcpp::Publisher<rcl_interfaces::msg::Log>> rosout_pub_;
  std::shared_ptr<rclcpp::Publisher<rcl_interfaces::msg::ParameterEvent>> parameter_events_pub_;
  // Last, so that its services go first.
  std::shared_ptr<detail::ParameterService> parameter_service_;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__NODE_CORE_HPP_
