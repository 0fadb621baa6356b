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

#ifndef RCL_INTERFACES__MSG__LOG_HPP_
#define RCL_INTERFACES__MSG__LOG_HPP_

#include <cstdint>
#include <memory>
#include <string>

#include "builtin_interfaces/msg/time.hpp"

namespace rcl_interfaces
{
namespace msg
{

/// One log line as a node publishes it on /rosout.
struct Log
{
  using SharedPtr = std::shared_ptr<Log>;
  using ConstSharedPtr = std::shared_ptr<const Log>;

  static constexpr uint8_t DEBUG = 10;
  static constexpr uint8_t INFO = 20;
  static constexpr uint8_t WARN = 30;
  static constexpr uint8_t ERROR = 40;
  static constexpr uint8_t FATAL = 50;

  builtin_interfaces::msg::Time stamp;
  uint8_t level{0};
  std::string name;
  std::string msg;
  std::string file;
  std::string function;
  uint32_t line{0};
};

}  // namespace msg
}  // namespace rcl_interfaces

#endif  // RCL_INTERFACES__MSG__LOG_HPP_
