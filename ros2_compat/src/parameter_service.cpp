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

#include "rclcpp/detail/parameter_service.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/detail/parameter_type_support.hpp"
#include "rclcpp/logging.hpp"
#include "rclcpp/service.hpp"

namespace rclcpp
{
namespace detail
{

namespace
{

using rcl_interfaces::msg::ParameterValue;
namespace srv = rcl_interfaces::srv;

// rclcpp::ParameterValue::to_value_msg().
ParameterValue to_message(const rclcpp::ParameterValue & value)
{
  // The message has one field per type, and the type number tells the reader which one to use.
  // Only the matching field is filled; the others keep their defaults.
  ParameterValue msg;
  msg.type = static_cast<uint8_t>(value.get_type());
  // Each case reads the value with the type just tested, so the typed get() always matches what is
  // stored.
  switch (value.get_type()) {
    case PARAMETER_BOOL:
      msg.bool_value = value.get<PARAMETER_BOOL>();
      break;
    case PARAMETER_INTEGER:
      msg.integer_value = value.get<PARAMETER_INTEGER>();
      break;
    case PARAMETER_DOUBLE:
      msg.double_value = value.get<PARAMETER_DOUBLE>();
      break;
    case PARAMETER_STRING:
      msg.string_value = value.get<PARAMETER_STRING>();
      break;
    case PARAMETER_BYTE_ARRAY:
      msg.byte_array_value = value.get<PARAMETER_BYTE_ARRAY>();
      break;
    case PARAMETER_BOOL_ARRAY:
      msg.bool_array_value = value.get<PARAMETER_BOOL_ARRAY>();
      break;
    case PARAMETER_INTEGER_ARRAY:
      msg.integer_array_value = value.get<PARAMETER_INTEGER_ARRAY>();
      break;
    case PARAMETER_DOUBLE_ARRAY:
      msg.double_array_value = value.get<PARAMETER_DOUBLE_ARRAY>();
      break;
    case PARAMETER_STRING_ARRAY:
      msg.string_array_value = value.get<PARAMETER_STRING_ARRAY>();
      break;
    // Type alone says there is no value, so no field is filled.
    case PARAMETER_NOT_SET:
      break;
  }
  return msg;
}

// rclcpp::Parameter::from_parameter_msg(); an unknown type throws as rclcpp does.
rclcpp::Parameter from_message(const rcl_interfaces::msg::Parameter & parameter)
{
  const ParameterValue & msg = parameter.value;
  // Switches on a raw number from the request, not on a checked enum, so the default case can
  // really be reached. Each branch reads only the field that the type names and ignores the rest
  // of the message.
  switch (msg.type) {
    case PARAMETER_NOT_SET:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue());
    case PARAMETER_BOOL:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.bool_value));
    case PARAMETER_INTEGER:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.integer_value));
    case PARAMETER_DOUBLE:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.double_value));
    case PARAMETER_STRING:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.string_value));
    case PARAMETER_BYTE_ARRAY:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.byte_array_value));
    case PARAMETER_BOOL_ARRAY:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.bool_array_value));
    case PARAMETER_INTEGER_ARRAY:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.integer_array_value));
    case PARAMETER_DOUBLE_ARRAY:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.double_array_value));
    case PARAMETER_STRING_ARRAY:
      return rclcpp::Parameter(parameter.name, rclcpp::ParameterValue(msg.string_array_value));
    default:
      // The type is a uint8_t, which to_string() promotes to int, so 42 is printed as "42" and not
      // as a character.
      throw std::runtime_error("Unknown type: " + std::to_string(msg.type));
  }
}

rclcpp::Logger rclcpp_logger() { return rclcpp::get_logger("rclcpp"); }

// Creates one service and hooks it into the node's default callback group. Returning the base type
// lets services of different ServiceT share the services_ vector. For a node named "talker", the
// name "get_parameters" becomes "talker/get_parameters".
template <typename ServiceT, typename CallbackT>
std::shared_ptr<rclcpp::ServiceBase> add_service(
  const std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> & node_base, const char * name,
  CallbackT callback, const rmw_qos_profile_t & qos_profile)
{
  // Relative to the node's namespace, as rclcpp names them: "<node name>/<service>".
  auto service = std::make_shared<rclcpp::Service<ServiceT>>(
    node_base, std::string(node_base->get_name()) + "/" + name, std::move(callback), qos_profile);
  node_base->get_default_callback_group()->add_waitable(service);
  return service;
}

}  // namespace

// Registers six services that all work on the same NodeParameters. Each lambda captures the shared
// pointer by value, so the parameters stay alive as long as any of these callbacks exists. Locking
// is left to NodeParameters, whose methods take its mutex themselves.
ParameterService::ParameterService(
  const std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> & node_base,
  const std::shared_ptr<NodeParameters> & parameters, const rmw_qos_profile_t & qos_profile)
{
  // The answers, including what an undeclared name makes of each, are rclcpp's
  // (parameter_service.cpp).
  services_.push_back(add_service<srv::GetParameters>(
    node_base, "get_parameters",
    [parameters](
      const std::shared_ptr<srv::GetParameters::Request> request,
      std::shared_ptr<srv::GetParameters::Response> response) {
      try {
        // The whole list is fetched before the loop body first runs. One undeclared name, where
        // those are not allowed, therefore leaves the response empty instead of partly filled, and
        // the client cannot tell from it which name was at fault.
        for (const auto & parameter : parameters->get_parameters(request->names)) {
          response->values.push_back(to_message(parameter.get_parameter_value()));
        }
      } catch (const rclcpp::exceptions::ParameterNotDeclaredException & ex) {
        // The service reply has no field for an error, so the reason goes only to the debug log.
        RCLCPP_DEBUG(rclcpp_logger(), "Failed to get parameters: %s", ex.what());
      }
    },
    qos_profile));

  services_.push_back(add_service<srv::GetParameterTypes>(
    node_base, "get_parameter_types",
    [parameters](
      const std::shared_ptr<srv::GetParameterTypes::Request> request,
      std::shared_ptr<srv::GetParameterTypes::Response> response) {
      try {
        // If this throws, the assignment does not happen and types stays empty, even when the
        // other names in the request are declared.
        response->types = parameters->get_parameter_types(request->names);
      } catch (const rclcpp::exceptions::ParameterNotDeclaredException & ex) {
        RCLCPP_DEBUG(rclcpp_logger(), "Failed to get parameter types: %s", ex.what());
      }
    },
    qos_profile));

  services_.push_back(add_service<srv::SetParameters>(
    node_base, "set_parameters",
    [parameters](
      const std::shared_ptr<srv::SetParameters::Request> request,
      std::shared_ptr<srv::SetParameters::Response> response) {
      // One at a time, so that each parameter gets a result of its own.
      rcl_interfaces::msg::SetParametersResult result;
      // Results keep the order of the request, so a client matches them by index. With a declared,
      // an undeclared and another declared name, the second result reports failure and the third
      // parameter is still set.
      for (const auto & p : request->parameters) {
        try {
          result = parameters->set_parameters_atomically({from_message(p)});
        } catch (const rclcpp::exceptions::ParameterNotDeclaredException & ex) {
          RCLCPP_DEBUG(rclcpp_logger(), "Failed to set parameter: %s", ex.what());
          // The result variable is reused between rounds, so both fields are written here;
          // otherwise the outcome of the previous parameter would show through.
          result.successful = false;
          result.reason = ex.what();
        }
        response->results.push_back(result);
      }
    },
    qos_profile));

  services_.push_back(add_service<srv::SetParametersAtomically>(
    node_base, "set_parameters_atomically",
    [parameters](
      const std::shared_ptr<srv::SetParametersAtomically::Request> request,
      std::shared_ptr<srv::SetParametersAtomically::Response> response) {
      // All messages are converted before anything is stored, so an unknown type ends the call
      // with no parameter changed.
      std::vector<rclcpp::Parameter> values;
      for (const auto & p : request->parameters) {
        values.push_back(from_message(p));
      }
      try {
        // Passing the whole vector in one call gives one result for all, and the on-set callbacks
        // see the complete set. Refusals such as a read-only parameter or a range violation come
        // back in this result with their reason, not as exceptions.
        response->result = parameters->set_parameters_atomically(values);
      } catch (const rclcpp::exceptions::ParameterNotDeclaredException & ex) {
        RCLCPP_DEBUG(rclcpp_logger(), "Failed to set parameters atomically: %s", ex.what());
        response->result.successful = false;
        // The client gets this general text, while the exception's message with the parameter name
        // goes to the debug log.
        response->result.reason = "One or more parameters were not declared before setting";
      }
    },
    qos_profile));

  services_.push_back(add_service<srv::DescribeParameters>(
    node_base, "describe_parameters",
    [parameters](
      const std::shared_ptr<srv::DescribeParameters::Request> request,
      std::shared_ptr<srv::DescribeParameters::Response> response) {
      try {
        // All or nothing like the two getters above: an undeclared name that is not allowed leaves
        // descriptors empty.
        response->descriptors = parameters->describe_parameters(request->names);
      } catch (const rclcpp::exceptions::ParameterNotDeclaredException & ex) {
        RCLCPP_DEBUG(rclcpp_logger(), "Failed to describe parameters: %s", ex.what());
      }
    },
    qos_profile));

  services_.push_back(add_service<srv::ListParameters>(
    node_base, "list_parameters",
    [parameters](
      const std::shared_ptr<srv::ListParameters::Request> request,
      std::shared_ptr<srv::ListParameters::Response> response) {
      // Needs no handler for undeclared names, because a prefix that matches nothing just adds no
      // names to the result.
      response->result = parameters->list_parameters(request->prefixes, request->depth);
    },
    qos_profile));

  // Comes last, so that a single notification covers all six services.
  node_base->notify_executors();
}

ParameterService::~ParameterService() = default;

}  // namespace detail
}  // namespace rclcpp
