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

#ifndef RCLCPP__DETAIL__PARAMETER_SERVICE_HPP_
#define RCLCPP__DETAIL__PARAMETER_SERVICE_HPP_

#include <memory>
#include <vector>

#include "rclcpp/detail/node_parameters.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rmw/qos_profiles.h"

namespace rclcpp
{

class ServiceBase;

namespace detail
{

/// The six parameter services every node serves (`~/get_parameters`, `~/set_parameters`, ...),
/// answered as rclcpp::ParameterService answers them, in the node's default callback group.
class ParameterService
{
public:
  ParameterService(
    const std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> & node_base,
    const std::shared_ptr<NodeParameters> & parameters,
    const rmw_qos_profile_t & qos_profile = rmw_qos_profile_parameters);
  ~ParameterService();

  ParameterService(const ParameterService &) = delete;
  ParameterService & operator=(const ParameterService &) = delete;

private:
  std::vector<std::shared_ptr<rclcpp::ServiceBase>> services_;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__PARAMETER_SERVICE_HPP_
