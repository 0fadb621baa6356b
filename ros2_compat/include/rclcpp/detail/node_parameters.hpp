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

#ifndef RCLCPP__DETAIL__NODE_PARAMETERS_HPP_
#define RCLCPP__DETAIL__NODE_PARAMETERS_HPP_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rcl_interfaces/msg/list_parameters_result.hpp"
#include "rcl_interfaces/msg/parameter_descriptor.hpp"
#include "rcl_interfaces/msg/set_parameters_result.hpp"
#include "rclcpp/exceptions.hpp"
#include "rclcpp/logger.hpp"
#include "rclcpp/node_interfaces/node_parameters_interface.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"

namespace rclcpp
{
namespace node_interfaces
{

/// Keeps an on-set-parameters callback registered for as long as it is held.
struct OnSetParametersCallbackHandle
{
  using SharedPtr = std::shared_ptr<OnSetParametersCallbackHandle>;
  using WeakPtr = std::weak_ptr<OnSetParametersCallbackHandle>;
  using OnSetParametersCallbackType =
    std::function<rcl_interfaces::msg::SetParametersResult(const std::vector<rclcpp::Parameter> &)>;
  using OnParametersSetCallbackType = OnSetParametersCallbackType;

  OnSetParametersCallbackType callback;
};

/// A declared parameter: its value and descriptor.
struct ParameterInfo
{
  rclcpp::ParameterValue value;
  rcl_interfaces::msg::ParameterDescriptor descriptor;
};

}  // namespace node_interfaces

namespace detail
{

/// The parameters of one node, with rclcpp's rules for declaring, overrides, typing, ranges,
/// read-only and on-set callbacks. Thread-safe; user callbacks run under its (recursive) lock.
class NodeParameters : public node_interfaces::NodeParametersInterface
{
public:
  using OnSetParametersCallbackHandle = node_interfaces::OnSetParametersCallbackHandle;
  using OnSetParametersCallbackType = OnSetParametersCallbackHandle::OnSetParametersCallbackType;

  /// overrides: the resolved override values for this node (command line and params files,
  /// then NodeOptions::parameter_overrides). With automatically_declare_parameters_from_overrides
  /// every override is declared here, dynamically typed, as rclcpp does.
  NodeParameters(
    std::map<std::string, rclcpp::ParameterValue> overrides, bool allow_undeclared_parameters,
    bool automatically_declare_parameters_from_overrides);

  NodeParameters(const NodeParameters &) = delete;
  NodeParameters & operator=(const NodeParameters &) = delete;

  const rclcpp::ParameterValue & declare_parameter(
    const std::string & name, const rclcpp::ParameterValue & default_value,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor(),
    bool ignore_override = false);

  /// Without an override the parameter is declared uninitialized and a NOT_SET value returned.
  const rclcpp::ParameterValue & declare_parameter(
    const std::string & name, rclcpp::ParameterType type,
    const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
      rcl_interfaces::msg::ParameterDescriptor(),
    bool ignore_override = false);

  void undeclare_parameter(const std::string & name);
  bool has_parameter(const std::string & name) const;

  rclcpp::Parameter get_parameter(const std::string & name) const;
  /// False if the parameter is not declared or not initialized.
  bool get_parameter(const std::string & name, rclcpp::Parameter & parameter) const;
  std::vector<rclcpp::Parameter> get_parameters(const std::vector<std::string> & names) const;
  /// Parameters named "<prefix>.<rest>", keyed by <rest>; false if there is none.
  bool get_parameters_by_prefix(
    const std::string & prefix, std::map<std::string, rclcpp::Parameter> & parameters) const;

  rcl_interfaces::msg::SetParametersResult set_parameter(const rclcpp::Parameter & parameter);
  std::vector<rcl_interfaces::msg::SetParametersResult> set_parameters(
    const std::vector<rclcpp::Parameter> & parameters);
  rcl_interfaces::msg::SetParametersResult set_parameters_atomically(
    const std::vector<rclcpp::Parameter> & parameters);

  rcl_interfaces::msg::ParameterDescriptor describe_parameter(const std::string & name) const;
  std::vector<rcl_interfaces::msg::ParameterDescriptor> describe_parameters(
    const std::vector<std::string> & names) const;
  std::vector<uint8_t> get_parameter_types(const std::vector<std::string> & names) const;
  /// depth 0 means recursive (ListParameters DEPTH_RECURSIVE).
  rcl_interfaces::msg::ListParametersResult list_parameters(
    const std::vector<std::string> & prefixes, uint64_t depth) const;

  /// Callbacks run newest first; the first that rejects stops the set.
  OnSetParametersCallbackHandle::SharedPtr add_on_set_parameters_callback(
    OnSetParametersCallbackType callback);
  void remove_on_set_parameters_callback(const OnSetParametersCallbackHandle * handler);

  const std::map<std::string, rclcpp::ParameterValue> & get_parameter_overrides() const override;

private:
  rcl_interfaces::msg::SetParametersResult declare_common(
    const std::string & name, const rclcpp::ParameterValue & default_value,
    const rcl_interfaces::msg::ParameterDescriptor & descriptor,
    std::map<std::string, node_interfaces::ParameterInfo> & parameters_out, bool call_callbacks,
    bool ignore_override);
  const rclcpp::ParameterValue & declare_helper(
    const std::string & name, rclcpp::ParameterType type,
    const rclcpp::ParameterValue & default_value,
    rcl_interfaces::msg::ParameterDescriptor descriptor, bool ignore_override);
  rcl_interfaces::msg::SetParametersResult set_atomically_common(
    const std::vector<rclcpp::Parameter> & parameters,
    std::map<std::string, node_interfaces::ParameterInfo> & parameter_infos, bool call_callbacks);
  rcl_interfaces::msg::SetParametersResult call_callbacks(
    const std::vector<rclcpp::Parameter> & parameters);

  class MutationGuard;

  mutable std::recursive_mutex mutex_;
  bool modification_allowed_ = true;
  bool allow_undeclared_;
  std::map<std::string, rclcpp::ParameterValue> overrides_;
  std::map<std::string, node_interfaces::ParameterInfo> parameters_;
  // Newest first, as rclcpp calls them.
  std::vector<OnSetParametersCallbackHandle::WeakPtr> callbacks_;
};

/// Declares `use_sim_time` (false) unless already declared, as rclcpp's time source does on
/// every node; a value that is not a bool logs an error and throws std::invalid_argument.
void declare_use_sim_time(NodeParameters & parameters, const rclcpp::Logger & logger);

/// The ParameterType a C++ type maps to (int -> PARAMETER_INTEGER, ...).
template <typename T>
rclcpp::ParameterType parameter_type_of()
{
  return rclcpp::ParameterValue(T{}).get_type();
}

/// Node::declare_parameter<T>(name, default_value, descriptor, ignore_override).
template <typename ParameterT>
auto declare_parameter_with_default(
  NodeParameters & parameters, const std::string & name, const ParameterT & default_value,
  const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
    rcl_interfaces::msg::ParameterDescriptor(),
  bool ignore_override = false)
{
  try {
    return parameters
      .declare_parameter(
        name, rclcpp::ParameterValue(default_value), parameter_descriptor, ignore_override)
      .template get<ParameterT>();
  } catch (const rclcpp::ParameterTypeException & ex) {
    throw rclcpp::exceptions::InvalidParameterTypeException(name, ex.what());
  }
}

/// Node::declare_parameter<T>(name, descriptor, ignore_override): the value must come from an
/// override, else UninitializedStaticallyTypedParameterException (the parameter stays declared).
template <typename ParameterT>
auto declare_parameter_by_type(
  NodeParameters & parameters, const std::string & name,
  const rcl_interfaces::msg::ParameterDescriptor & parameter_descriptor =
    rcl_interfaces::msg::ParameterDescriptor(),
  bool ignore_override = false)
{
  const rclcpp::ParameterValue value{ParameterT{}};
  try {
    return parameters
      .declare_parameter(name, value.get_type(), parameter_descriptor, ignore_override)
      .template get<ParameterT>();
  } catch (const rclcpp::ParameterTypeException &) {
    throw rclcpp::exceptions::UninitializedStaticallyTypedParameterException(name);
  }
}

/// Node::get_parameter<T>(name, out): false (out untouched) if not declared or not set.
template <typename ParameterT>
bool get_parameter_as(const NodeParameters & parameters, const std::string & name, ParameterT & out)
{
  rclcpp::Parameter parameter;
  const bool found = parameters.get_parameter(name, parameter);
  if (found) {
    out = static_cast<ParameterT>(parameter.get_value<ParameterT>());
  }
  return found;
}

/// Node::get_parameter_or<T>(name, value, alternative_value).
template <typename ParameterT>
bool get_parameter_or(
  const NodeParameters & parameters, const std::string & name, ParameterT & value,
  const ParameterT & alternative_value)
{
  const bool found = get_parameter_as(parameters, name, value);
  if (!found) {
    value = alternative_value;
  }
  return found;
}

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__NODE_PARAMETERS_HPP_
