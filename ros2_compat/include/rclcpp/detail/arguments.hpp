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

#ifndef RCLCPP__DETAIL__ARGUMENTS_HPP_
#define RCLCPP__DETAIL__ARGUMENTS_HPP_

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/parameter_value.hpp"

namespace rclcpp
{
namespace detail
{

/// The ROS arguments of a command line (the parts inside --ros-args ... [--]).
class Arguments
{
public:
  /// Node name after a __node remap that applies to a node first named original.
  std::string remapped_node_name(const std::string & original) const;
  /// Namespace after a __ns remap that applies to a node named original (before its remap).
  std::string remapped_namespace(const std::string & original_name, const std::string & ns) const;
  /// Parameter values given for the node with this fully qualified name (after remapping).
  /// Throws rclcpp::exceptions::InvalidParametersException if a rule holds no value (an empty
  /// YAML sequence), as rclcpp does when it converts the parsed parameters.
  std::map<std::string, rclcpp::ParameterValue> parameter_overrides_for(
    const std::string & fully_qualified_name) const;
  /// Apply --log-level settings to rcutils.
  void apply_log_levels() const;

  // Parsed content; filled by parse_arguments.
  struct Remap
  {
    std::string node;  // empty: any node
    std::string from;  // "__node" (also for __name), "__ns", or the name to remap
    std::string to;
    // For a name: whether it applies to topics and to services (rostopic:// or rosservice://
    // limit it to one).
    bool topics = true;
    bool services = true;
  };
  struct ParameterRule
  {
    std::string node_pattern;  // "/**" for -p without a node prefix
    std::string name;
    rclcpp::ParameterValue value;
  };
  std::vector<Remap> remaps;              // in command-line order; the first that applies wins
  std::vector<ParameterRule> parameters;  // in command-line order; later ones win
  std::vector<std::pair<std::string, int>> log_levels;  // logger ("" = default) and severity

  std::vector<std::string> params_files;  // as given, in order
  std::string enclave;                    // last -e/--enclave, unused
  std::string log_config_file;            // last --log-config-file, unused
  // --enable-/--disable-{stdout,rosout,external-lib}-logs; unset when not given.
  std::optional<bool> stdout_logs_enabled;
  std::optional<bool> rosout_logs_enabled;
  std::optional<bool> external_lib_logs_enabled;
  /// The arguments outside --ros-args sections (argv[0] included when it was passed).
  std::vector<std::string> non_ros_arguments;
};

/// Which rclcpp call the arguments come from: it decides the error prefix and whether rcl logs
/// "Failed to parse global arguments".
enum class ArgumentSource
{
  global,        // rclcpp::init: "failed to initialize rcl: ..."
  node_options,  // NodeOptions::arguments: "failed to parse arguments: ..."
};

/// Parse argv. Throws rclcpp::exceptions::RCLInvalidROSArgsError (bad flag values, bad or
/// missing params file) or rclcpp::exceptions::UnknownROSArgsError, as real rcl/rclcpp do.
Arguments parse_arguments(int argc, const char * const * argv);
Arguments parse_arguments(const std::vector<std::string> & args);
Arguments parse_arguments(const std::vector<std::string> & args, ArgumentSource source);

/// An rcl error string, "<message>, at <file>:<line>", from the YAML parsers below.
class RclParseError : public std::runtime_error
{
public:
  RclParseError(const std::string & message, const char * file, int line);
};

/// Read a --params-file and append its rules in file order. Throws RclParseError with rcl's
/// messages ("Error opening YAML file", "Error parsing a event near line N", ...).
void parse_params_file(const std::string & path, std::vector<Arguments::ParameterRule> & rules);

/// Type the YAML text of a -p value as rcl does (bool words, strtol base 0, strtod, quoted or
/// anything else: string; flow sequences of one type: arrays). Throws RclParseError.
rclcpp::ParameterValue parse_parameter_value(const std::string & yaml_value);

/// Whether a params-file or -p node key ("/**", "/*", "/ns/*", "/ns/node") matches a node.
bool node_pattern_matches(const std::string & pattern, const std::string & fully_qualified_name);

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__ARGUMENTS_HPP_
