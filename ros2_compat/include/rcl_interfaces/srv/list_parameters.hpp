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

#ifndef RCL_INTERFACES__SRV__LIST_PARAMETERS_HPP_
#define RCL_INTERFACES__SRV__LIST_PARAMETERS_HPP_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rcl_interfaces/msg/list_parameters_result.hpp"

namespace rcl_interfaces
{
namespace srv
{

struct ListParameters_Request
{
  using SharedPtr = std::shared_ptr<ListParameters_Request>;
  using ConstSharedPtr = std::shared_ptr<const ListParameters_Request>;

  static constexpr uint64_t DEPTH_RECURSIVE = 0u;

  std::vector<std::string> prefixes;
  uint64_t depth = 0;

  bool operator==(const ListParameters_Request & other) const
  {
    return prefixes == other.prefixes && depth == other.depth;
  }
  bool operator!=(const ListParameters_Request & other) const { return !(*this == other); }
};

struct ListParameters_Response
{
  using SharedPtr = std::shared_ptr<ListParameters_Response>;
  using ConstSharedPtr = std::shared_ptr<const ListParameters_Response>;

  rcl_interfaces::msg::ListParametersResult result;

  bool operator==(const ListParameters_Response & other) const { return result == other.result; }
  bool operator!=(const ListParameters_Response & other) const { return !(*this == other); }
};

struct ListParameters
{
  using Request = ListParameters_Request;
  using Response = ListParameters_Response;
};

}  // namespace srv
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__SRV__LIST_PARAMETERS_HPP_
