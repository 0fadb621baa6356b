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

#ifndef RCLCPP__DETAIL__SAMPLE_TYPES_HPP_
#define RCLCPP__DETAIL__SAMPLE_TYPES_HPP_

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rcl_interfaces/msg/log.hpp"
#include "rcl_interfaces/msg/parameter_event.hpp"
#include "rcl_interfaces/srv/describe_parameters.hpp"
#include "rcl_interfaces/srv/get_parameter_types.hpp"
#include "rcl_interfaces/srv/get_parameters.hpp"
#include "rcl_interfaces/srv/list_parameters.hpp"
#include "rcl_interfaces/srv/set_parameters.hpp"
#include "rcl_interfaces/srv/set_parameters_atomically.hpp"
#include "rclcpp/detail/dds_handles.hpp"

namespace rclcpp
{
namespace detail
{

#define RCLCPP_DETAIL_SAMPLE_TYPE(TYPE) \
  template <>                           \
  struct SampleOpsOf<TYPE>              \
  {                                     \
    static const SampleOps & get();     \
  };

#define RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(SRV) \
  RCLCPP_DETAIL_SAMPLE_TYPE(SRV##_Request)      \
  RCLCPP_DETAIL_SAMPLE_TYPE(SRV##_Response)

RCLCPP_DETAIL_SAMPLE_TYPE(diagnostic_msgs::msg::DiagnosticArray)
RCLCPP_DETAIL_SAMPLE_TYPE(lifecycle_msgs::msg::TransitionEvent)
RCLCPP_DETAIL_SAMPLE_TYPE(rcl_interfaces::msg::Log)
RCLCPP_DETAIL_SAMPLE_TYPE(rcl_interfaces::msg::ParameterEvent)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(lifecycle_msgs::srv::ChangeState)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(lifecycle_msgs::srv::GetAvailableStates)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(lifecycle_msgs::srv::GetAvailableTransitions)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(lifecycle_msgs::srv::GetState)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::DescribeParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::GetParameterTypes)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::GetParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::ListParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::SetParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES(rcl_interfaces::srv::SetParametersAtomically)

#undef RCLCPP_DETAIL_SERVICE_SAMPLE_TYPES
#undef RCLCPP_DETAIL_SAMPLE_TYPE

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__SAMPLE_TYPES_HPP_
