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

#include "rclcpp/exceptions.hpp"

#include <string>
#include <utility>
#include <vector>

namespace rclcpp
{
namespace exceptions
{

std::string NameValidationError::format_error(
  const char * name_type, const char * name, const char * error_msg, size_t invalid_index)
{
  std::string msg;
  msg += std::string("Invalid ") + name_type + ": " + error_msg + ":\n";
  msg += std::string("  '") + name + "'\n";
  msg += std::string("   ") + std::string(invalid_index, ' ') + "^\n";
  return msg;
}

RCLErrorBase::RCLErrorBase(
  int ret_in, const std::string & message_in, const std::string & file_in, size_t line_in)
: ret(ret_in)
, message(message_in)
, file(file_in)
, line(line_in)
, formatted_message(message_in + ", at " + file_in + ":" + std::to_string(line_in))
{
}

RCLError::RCLError(const RCLErrorBase & base_exc, const std::string & prefix)
: RCLErrorBase(base_exc), std::runtime_error(prefix + base_exc.formatted_message)
{
}

RCLBadAlloc::RCLBadAlloc(const RCLErrorBase & base_exc) : RCLErrorBase(base_exc), std::bad_alloc()
{
}

RCLInvalidArgument::RCLInvalidArgument(const RCLErrorBase & base_exc, const std::string & prefix)
: RCLErrorBase(base_exc), std::invalid_argument(prefix + base_exc.formatted_message)
{
}

RCLInvalidROSArgsError::RCLInvalidROSArgsError(
  const RCLErrorBase & base_exc, const std::string & prefix)
: RCLErrorBase(base_exc), std::runtime_error(prefix + base_exc.formatted_message)
{
}

void throw_from_rcl_error(const RCLErrorBase & error, const std::string & prefix)
{
  const std::string formatted_prefix = prefix.empty() ? prefix : prefix + ": ";
  switch (error.ret) {
    case kRclRetBadAlloc:
      throw RCLBadAlloc(error);
    case kRclRetInvalidArgument:
      throw RCLInvalidArgument(error, formatted_prefix);
    case kRclRetInvalidRosArgs:
      throw RCLInvalidROSArgsError(error, formatted_prefix);
    default:
      throw RCLError(error, formatted_prefix);
  }
}

static std::string join_unknown(const std::vector<std::string> & args)
{
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    joined += (i == 0 ? "'" : ", '") + args[i] + "'";
  }
  return joined;
}

UnknownROSArgsError::UnknownROSArgsError(std::vector<std::string> && unknown_ros_args_in)
: std::runtime_error("found unknown ROS arguments: " + join_unknown(unknown_ros_args_in))
, unknown_ros_args(std::move(unknown_ros_args_in))
{
}

}  // namespace exceptions
}  // namespace rclcpp
