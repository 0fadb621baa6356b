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

#include "rclcpp/detail/node_parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/logging.hpp"

namespace rclcpp
{
namespace detail
{

using node_interfaces::ParameterInfo;
using rcl_interfaces::msg::ParameterDescriptor;
using rcl_interfaces::msg::SetParametersResult;

/// Refuses parameter changes from inside an on-set callback, as rclcpp does.
class NodeParameters::MutationGuard
{
public:
  // The flag, not the mutex, detects re-entry: mutex_ is recursive, so a callback on the same
  // thread could take it again. Construct the guard after the lock, so that the flag is read and
  // written with mutex_ held and is reset before the lock is released.
  explicit MutationGuard(bool & allowed) : allowed_(allowed)
  {
    // Throwing here means the destructor of this guard never runs, so the flag stays false for the
    // outer guard that is still active.
    if (!allowed_) {
      throw rclcpp::exceptions::ParameterModifiedInCallbackException(
        "cannot set or declare a parameter, or change the callback from within set callback");
    }
    allowed_ = false;
  }
  ~MutationGuard() { allowed_ = true; }

  MutationGuard(const MutationGuard &) = delete;
  MutationGuard & operator=(const MutationGuard &) = delete;

private:
  bool & allowed_;
};

namespace
{

// "Wrong parameter type" starts the reason that declare turns into InvalidParameterTypeException.
constexpr char kWrongTypePrefix[] = "Wrong parameter type";

// declare_helper() recognizes a type error by the start of this text, so the prefix has to stay
// first.
std::string format_type_reason(
  const std::string & name, const std::string & old_type, const std::string & new_type)
{
  std::ostringstream ss;
  ss << kWrongTypePrefix << ", parameter {" << name << "} is of type {" << old_type
     << "}, setting it to {" << new_type << "} is not allowed.";
  return ss.str();
}

std::string format_range_reason(const std::string & name, const char * range_type)
{
  std::ostringstream ss;
  ss << "Parameter {" << name << "} doesn't comply with " << range_type << " range.";
  return ss.str();
}

// The tolerance scales with the size of the operands: around 1.0 it is about 2.2e-16 * 2 * 100 =
// 4.4e-14. Two zeros still match because the comparison is <= and both sides are 0.
bool doubles_equal(double x, double y, size_t ulp = 100)
{
  return std::abs(x - y) <= std::numeric_limits<double>::epsilon() * std::abs(x + y) * ulp;
}

SetParametersResult success()
{
  SetParametersResult result;
  result.successful = true;
  return result;
}

SetParametersResult failure(const std::string & reason)
{
  SetParametersResult result;
  result.successful = false;
  result.reason = reason;
  return result;
}

// Only the first range entry counts, and only when its kind matches the value's type. An integer
// value under a floating point range, or a value with no range at all, is accepted.
SetParametersResult check_value_in_range(
  const ParameterDescriptor & descriptor, const rclcpp::ParameterValue & value)
{
  if (!descriptor.integer_range.empty() && value.get_type() == PARAMETER_INTEGER) {
    const int64_t v = value.get<int64_t>();
    const auto & range = descriptor.integer_range.at(0);
    // Both ends are accepted before the step is looked at, so the upper end need not lie on a
    // step. With 0 to 10 and step 3, the values 0, 3, 6, 9 and 10 pass while 5 fails.
    if (v == range.from_value || v == range.to_value) {
      return success();
    }
    if (v < range.from_value || v > range.to_value) {
      return failure(format_range_reason(descriptor.name, "integer"));
    }
    // A step of 0 means every value between the bounds is fine; testing it first also keeps the
    // modulo from dividing by zero.
    if (range.step == 0 || (static_cast<uint64_t>(v - range.from_value) % range.step) == 0) {
      return success();
    }
    return failure(format_range_reason(descriptor.name, "integer"));
  }
  if (!descriptor.floating_point_range.empty() && value.get_type() == PARAMETER_DOUBLE) {
    const double v = value.get<double>();
    const auto & range = descriptor.floating_point_range.at(0);
    // This runs before the bounds check so that a value a rounding error outside an end still
    // passes.
    if (doubles_equal(v, range.from_value) || doubles_equal(v, range.to_value)) {
      return success();
    }
    if (v < range.from_value || v > range.to_value) {
      return failure(format_range_reason(descriptor.name, "floating point"));
    }
    if (range.step == 0.0) {
      return success();
    }
    // Finds the nearest step and compares with tolerance, since a remainder would be upset by
    // rounding. From 0.0 with step 0.1, 0.3 gives a quotient just under 3, rounds to 3 and
    // matches; 0.25 lands on the step at 0.3 or 0.2 and is refused.
    const double rounded_div = std::round((v - range.from_value) / range.step);
    if (doubles_equal(v, range.from_value + rounded_div * range.step)) {
      return success();
    }
    return failure(format_range_reason(descriptor.name, "floating point"));
  }
  return success();
}

// Validates the whole set without changing parameter_infos and stops at the first failure. Lookups
// use find() and a copied descriptor, so a name that is not in the map does not get inserted by
// being checked.
SetParametersResult check_parameters(
  std::map<std::string, ParameterInfo> & parameter_infos,
  const std::vector<rclcpp::Parameter> & parameters, bool allow_undeclared)
{
  for (const rclcpp::Parameter & parameter : parameters) {
    const std::string & name = parameter.get_name();
    ParameterDescriptor descriptor;
    auto it = parameter_infos.find(name);
    if (it != parameter_infos.end()) {
      descriptor = it->second.descriptor;
    } else if (allow_undeclared) {
      // Implicitly declared parameters are dynamically typed.
      descriptor.dynamic_typing = true;
    }
    // A descriptor handed over by a declaration may carry no name yet; the range messages print
    // descriptor.name, so the local copy is given one.
    if (descriptor.name.empty()) {
      descriptor.name = name;
    }
    const auto new_type = parameter.get_type();
    const auto specified_type = static_cast<rclcpp::ParameterType>(descriptor.type);
    // For a statically typed parameter this also refuses PARAMETER_NOT_SET, so such a parameter
    // cannot be emptied again once it has a value.
    if (!descriptor.dynamic_typing && specified_type != new_type) {
      return failure(
        format_type_reason(name, rclcpp::to_string(specified_type), rclcpp::to_string(new_type)));
    }
    SetParametersResult result = check_value_in_range(descriptor, parameter.get_parameter_value());
    if (!result.successful) {
      return result;
    }
  }
  return success();
}

}  // namespace

NodeParameters::NodeParameters(
  std::map<std::string, rclcpp::ParameterValue> overrides, bool allow_undeclared_parameters,
  bool automatically_declare_parameters_from_overrides)
: allow_undeclared_(allow_undeclared_parameters), overrides_(std::move(overrides))
{
  // The loop reads the member, because the argument has been moved from. Parameters declared here
  // are dynamically typed, so a later set may change their type.
  if (automatically_declare_parameters_from_overrides) {
    ParameterDescriptor descriptor;
    descriptor.dynamic_typing = true;
    for (const auto & pair : overrides_) {
      if (!has_parameter(pair.first)) {
        // The value passed is the override itself, so looking it up again is switched off.
        declare_parameter(pair.first, pair.second, descriptor, true);
      }
    }
  }
}

// Runs the callbacks in list order, newest first, and stops at the first one that refuses, so
// later ones never see that set. An empty list counts as success. Callers hold the MutationGuard,
// which keeps a callback from changing callbacks_ during the iteration.
SetParametersResult NodeParameters::call_callbacks(
  const std::vector<rclcpp::Parameter> & parameters)
{
  SetParametersResult result = success();
  for (auto it = callbacks_.begin(); it != callbacks_.end();) {
    // The list holds weak pointers. Locking keeps the handle alive while its callback runs, and an
    // entry whose owner has dropped the handle is removed in passing.
    auto handle = it->lock();
    if (!handle) {
      it = callbacks_.erase(it);
      continue;
    }
    result = handle->callback(parameters);
    if (!result.successful) {
      return result;
    }
    ++it;
  }
  return result;
}

// Works in two phases: type and range checks plus callbacks first, writes afterwards. Any refusal
// returns before the first write, which is what makes the set atomic. Callbacks therefore run
// while the old values are still stored.
SetParametersResult NodeParameters::set_atomically_common(
  const std::vector<rclcpp::Parameter> & parameters,
  std::map<std::string, ParameterInfo> & parameter_infos, bool run_callbacks)
{
  SetParametersResult result = check_parameters(parameter_infos, parameters, allow_undeclared_);
  if (!result.successful) {
    return result;
  }
  if (run_callbacks) {
    result = call_callbacks(parameters);
    if (!result.successful) {
      return result;
    }
  }
  for (const auto & parameter : parameters) {
    // Creates the entry when the name is new. Such an entry starts with a default descriptor,
    // which set_parameters_atomically() later replaces with the staged one.
    auto & info = parameter_infos[parameter.get_name()];
    info.descriptor.name = parameter.get_name();
    // For a dynamically typed parameter the recorded type follows the value; for a static one the
    // check above has already proved them equal.
    info.descriptor.type = parameter.get_type();
    info.value = parameter.get_parameter_value();
  }
  return result;
}

// Builds the new entry in a scratch map, so the shared checks can run against its descriptor, and
// copies it to parameters_out only on success. parameters_out is either the live map or the
// staging map of set_parameters_atomically().
SetParametersResult NodeParameters::declare_common(
  const std::string & name, const rclcpp::ParameterValue & default_value,
  const ParameterDescriptor & descriptor, std::map<std::string, ParameterInfo> & parameters_out,
  bool run_callbacks, bool ignore_override)
{
  std::map<std::string, ParameterInfo> infos{{name, ParameterInfo()}};
  infos.at(name).descriptor = descriptor;

  // A pointer avoids copying the value; it refers to the caller's default or to the entry in
  // overrides_, both of which outlive this call.
  const rclcpp::ParameterValue * initial_value = &default_value;
  auto override_it = overrides_.find(name);
  if (!ignore_override && override_it != overrides_.end()) {
    initial_value = &override_it->second;
  }

  // With no value there is nothing to check, so neither the range check nor the callbacks run on
  // this path.
  if (initial_value->get_type() == PARAMETER_NOT_SET) {
    // Declared, but uninitialized.
    auto & info = infos.at(name);
    info.descriptor.name = name;
    // A static parameter keeps its declared type although it has no value, so the first later set
    // is still checked against that type.
    info.descriptor.type =
      descriptor.dynamic_typing ? static_cast<uint8_t>(PARAMETER_NOT_SET) : descriptor.type;
    parameters_out[name] = info;
    return success();
  }

  const std::vector<rclcpp::Parameter> wrapped{rclcpp::Parameter(name, *initial_value)};
  SetParametersResult result = set_atomically_common(wrapped, infos, run_callbacks);
  if (!result.successful) {
    return result;
  }
  parameters_out[name] = infos.at(name);
  return result;
}

// Expects the caller to hold mutex_ and the MutationGuard. The returned reference points into
// parameters_; std::map keeps it valid while other entries come and go, but it dies when this
// parameter is undeclared, and it shows later changes to the value.
const rclcpp::ParameterValue & NodeParameters::declare_helper(
  const std::string & name, rclcpp::ParameterType type,
  const rclcpp::ParameterValue & default_value, ParameterDescriptor descriptor,
  bool ignore_override)
{
  if (name.empty()) {
    throw rclcpp::exceptions::InvalidParametersException("parameter name must not be empty");
  }
  if (parameters_.count(name) != 0) {
    throw rclcpp::exceptions::ParameterAlreadyDeclaredException(
      "parameter '" + name + "' has already been declared");
  }
  if (!descriptor.dynamic_typing) {
    // Without an explicit type, the default value fixes it. A default of 5 makes the parameter an
    // integer, so a string override for it is refused with a type error.
    if (type == PARAMETER_NOT_SET) {
      type = default_value.get_type();
    }
    if (type == PARAMETER_NOT_SET) {
      throw rclcpp::exceptions::InvalidParameterTypeException(
        name, "cannot declare a statically typed parameter with an uninitialized value");
    }
    // Replaces whatever type the caller put in the descriptor.
    descriptor.type = static_cast<uint8_t>(type);
  }

  const SetParametersResult result =
    declare_common(name, default_value, descriptor, parameters_, true, ignore_override);
  if (!result.successful) {
    // sizeof counts the terminating null, hence the - 1: 20 characters are compared. The reason
    // may also come from a user callback, and one that starts with the same words ends up as the
    // type exception too.
    if (result.reason.compare(0, sizeof(kWrongTypePrefix) - 1, kWrongTypePrefix) == 0) {
      throw rclcpp::exceptions::InvalidParameterTypeException(name, result.reason);
    }
    throw rclcpp::exceptions::InvalidParameterValueException(
      "parameter '" + name + "' could not be set: " + result.reason);
  }
  return parameters_.at(name).value;
}

// Passing PARAMETER_NOT_SET as the type asks declare_helper() to derive it from the default value,
// unless the descriptor is dynamically typed.
const rclcpp::ParameterValue & NodeParameters::declare_parameter(
  const std::string & name, const rclcpp::ParameterValue & default_value,
  const ParameterDescriptor & parameter_descriptor, bool ignore_override)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);
  return declare_helper(
    name, PARAMETER_NOT_SET, default_value, parameter_descriptor, ignore_override);
}

// Declares a type without a default. The value comes from an override if there is one; otherwise
// the parameter exists uninitialized, and get_parameter() throws for it until it is set.
const rclcpp::ParameterValue & NodeParameters::declare_parameter(
  const std::string & name, rclcpp::ParameterType type,
  const ParameterDescriptor & parameter_descriptor, bool ignore_override)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);
  if (type == PARAMETER_NOT_SET) {
    throw std::invalid_argument{
      "declare_parameter(): the provided parameter type cannot be rclcpp::PARAMETER_NOT_SET"};
  }
  if (parameter_descriptor.dynamic_typing) {
    // The missing space is rclcpp's.
    throw std::invalid_argument{
      "declare_parameter(): cannot declare parameter of specific type and pass descriptor"
      "with `dynamic_typing=true`"};
  }
  return declare_helper(
    name, type, rclcpp::ParameterValue{}, parameter_descriptor, ignore_override);
}

// Only a dynamically typed parameter that is not read-only can be removed. The on-set callbacks
// are not told about it.
void NodeParameters::undeclare_parameter(const std::string & name)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);
  auto it = parameters_.find(name);
  if (it == parameters_.end()) {
    throw rclcpp::exceptions::ParameterNotDeclaredException(
      "cannot undeclare parameter '" + name + "' which has not yet been declared");
  }
  if (it->second.descriptor.read_only) {
    throw rclcpp::exceptions::ParameterImmutableException(
      "cannot undeclare parameter '" + name + "' because it is read-only");
  }
  if (!it->second.descriptor.dynamic_typing) {
    throw rclcpp::exceptions::InvalidParameterTypeException{
      name, "cannot undeclare an statically typed parameter"};
  }
  parameters_.erase(it);
}

// Readers take the lock but no MutationGuard, so an on-set callback may call them. A declared
// parameter without a value counts as present.
bool NodeParameters::has_parameter(const std::string & name) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return parameters_.count(name) != 0;
}

rclcpp::Parameter NodeParameters::get_parameter(const std::string & name) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = parameters_.find(name);
  if (it != parameters_.end()) {
    // A dynamically typed parameter may legitimately hold no value and is returned as NOT_SET; a
    // static one without a value is an error.
    if (it->second.value.get_type() != PARAMETER_NOT_SET || it->second.descriptor.dynamic_typing) {
      return rclcpp::Parameter{name, it->second.value};
    }
    throw rclcpp::exceptions::ParameterUninitializedException(name);
  }
  if (allow_undeclared_) {
    return rclcpp::Parameter{name};
  }
  throw rclcpp::exceptions::ParameterNotDeclaredException(name);
}

// Never throws for a missing parameter: undeclared and uninitialized both give false and leave the
// output argument untouched, even when undeclared parameters are allowed.
bool NodeParameters::get_parameter(const std::string & name, rclcpp::Parameter & parameter) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = parameters_.find(name);
  if (it != parameters_.end() && it->second.value.get_type() != PARAMETER_NOT_SET) {
    parameter = {name, it->second.value};
    return true;
  }
  return false;
}

std::vector<rclcpp::Parameter> NodeParameters::get_parameters(
  const std::vector<std::string> & names) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Unlike get_parameter(), a declared but uninitialized parameter comes back NOT_SET.
  std::vector<rclcpp::Parameter> results;
  results.reserve(names.size());
  for (const auto & name : names) {
    auto it = parameters_.find(name);
    if (it != parameters_.end()) {
      results.emplace_back(name, it->second.value);
    } else if (allow_undeclared_) {
      results.emplace_back(name, rclcpp::ParameterValue());
    } else {
      throw rclcpp::exceptions::ParameterNotDeclaredException(name);
    }
  }
  return results;
}

// Matches whole name segments. For prefix "a", the name "a.b" is stored under key "b", while "ab"
// and "a" are skipped. An empty prefix selects every named parameter. Entries already in the
// output map stay unless a key is written again.
bool NodeParameters::get_parameters_by_prefix(
  const std::string & prefix, std::map<std::string, rclcpp::Parameter> & parameters) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string prefix_with_dot = prefix.empty() ? prefix : prefix + ".";
  bool found = false;
  for (const auto & param : parameters_) {
    if (
      param.first.compare(0, prefix_with_dot.size(), prefix_with_dot) == 0 &&
      param.first.size() > prefix_with_dot.size()) {
      // The key loses the prefix, but the Parameter keeps its full name.
      parameters[param.first.substr(prefix_with_dot.size())] =
        rclcpp::Parameter(param.first, param.second.value);
      found = true;
    }
  }
  return found;
}

SetParametersResult NodeParameters::set_parameter(const rclcpp::Parameter & parameter)
{
  return set_parameters_atomically({parameter});
}

// Each parameter is its own transaction: a refused one does not undo those before it. The lock
// spans the loop so that other threads cannot get in between. No MutationGuard is taken here,
// because the one in set_parameters_atomically() would then throw.
std::vector<SetParametersResult> NodeParameters::set_parameters(
  const std::vector<rclcpp::Parameter> & parameters)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<SetParametersResult> results;
  results.reserve(parameters.size());
  for (const auto & parameter : parameters) {
    results.push_back(set_parameters_atomically({parameter}));
  }
  return results;
}

SetParametersResult NodeParameters::set_parameters_atomically(
  const std::vector<rclcpp::Parameter> & parameters)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);

  // Holds pointers into the caller's vector, which is not modified during the call.
  std::vector<const rclcpp::Parameter *> to_declare;
  for (const auto & parameter : parameters) {
    const std::string & name = parameter.get_name();
    if (name.empty()) {
      throw rclcpp::exceptions::InvalidParametersException("parameter name must not be empty");
    }
    auto it = parameters_.find(name);
    if (it == parameters_.end()) {
      if (allow_undeclared_) {
        to_declare.push_back(&parameter);
        continue;
      }
      // An undeclared name is reported by exception, whereas a read-only one below is reported as
      // a failed result.
      throw rclcpp::exceptions::ParameterNotDeclaredException(
        "parameter '" + name + "' cannot be set because it was not declared");
    }
    if (it->second.descriptor.read_only) {
      return failure("parameter '" + name + "' cannot be set because it is read-only");
    }
  }

  // Implicit declarations are staged so that a later failure leaves nothing half done, and the
  // user callbacks run once for the whole set below.
  std::map<std::string, ParameterInfo> staged;
  ParameterDescriptor dynamic_descriptor;
  dynamic_descriptor.dynamic_typing = true;
  for (const rclcpp::Parameter * parameter : to_declare) {
    // Callbacks are off because they run later for the full set. Overrides are ignored because the
    // value being set explicitly has to win.
    SetParametersResult result = declare_common(
      parameter->get_name(), parameter->get_parameter_value(), dynamic_descriptor, staged, false,
      true);
    if (!result.successful) {
      return result;
    }
  }

  // Setting a dynamically typed parameter to NOT_SET undeclares it.
  std::vector<std::string> to_undeclare;
  for (const auto & parameter : parameters) {
    if (parameter.get_type() != PARAMETER_NOT_SET) {
      continue;
    }
    auto it = parameters_.find(parameter.get_name());
    // A parameter that already holds no value is not queued for removal; setting it to NOT_SET
    // again leaves a dynamic one declared.
    if (it != parameters_.end() && it->second.value.get_type() != PARAMETER_NOT_SET) {
      if (!it->second.descriptor.dynamic_typing) {
        return failure("cannot undeclare an statically typed parameter");
      }
      to_undeclare.push_back(parameter.get_name());
    }
  }

  // Callbacks see NOT_SET for the parameters about to be undeclared and can still refuse; up to
  // here parameters_ is unchanged.
  SetParametersResult result = set_atomically_common(parameters, parameters_, true);
  if (!result.successful) {
    return result;
  }
  // Must follow the call above, which created these entries with default descriptors. Copying the
  // staged ones restores dynamic_typing; without it the first value would fix the type.
  for (const auto & kv : staged) {
    parameters_[kv.first] = kv.second;
  }
  for (const auto & name : to_undeclare) {
    parameters_.erase(name);
  }
  return result;
}

// Relies on describe_parameters() for the locking and for the exception on an undeclared name.
ParameterDescriptor NodeParameters::describe_parameter(const std::string & name) const
{
  auto result = describe_parameters({name});
  if (result.empty()) {
    throw rclcpp::exceptions::ParameterNotDeclaredException(name);
  }
  return result.front();
}

std::vector<ParameterDescriptor> NodeParameters::describe_parameters(
  const std::vector<std::string> & names) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<ParameterDescriptor> results;
  results.reserve(names.size());
  for (const auto & name : names) {
    auto it = parameters_.find(name);
    if (it != parameters_.end()) {
      results.push_back(it->second.descriptor);
    } else if (allow_undeclared_) {
      // Where undeclared names are allowed, the answer is a default descriptor that carries only
      // the name; nothing is declared by asking.
      ParameterDescriptor descriptor;
      descriptor.name = name;
      results.push_back(descriptor);
    } else {
      throw rclcpp::exceptions::ParameterNotDeclaredException(name);
    }
  }
  return results;
}

// Reports the type of the current value, not of the descriptor: a parameter declared as integer
// but not yet given a value shows up as PARAMETER_NOT_SET.
std::vector<uint8_t> NodeParameters::get_parameter_types(
  const std::vector<std::string> & names) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<uint8_t> results;
  results.reserve(names.size());
  for (const auto & name : names) {
    auto it = parameters_.find(name);
    if (it != parameters_.end()) {
      results.push_back(it->second.value.get_type());
    } else if (allow_undeclared_) {
      results.push_back(PARAMETER_NOT_SET);
    } else {
      throw rclcpp::exceptions::ParameterNotDeclaredException(name);
    }
  }
  return results;
}

rcl_interfaces::msg::ListParametersResult NodeParameters::list_parameters(
  const std::vector<std::string> & prefixes, uint64_t depth) const
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rcl_interfaces::msg::ListParametersResult result;
  const char separator = '.';
  auto separators_in = [separator](const std::string & s) {
    return static_cast<uint64_t>(std::count(s.begin(), s.end(), separator));
  };
  for (const auto & kv : parameters_) {
    const std::string & name = kv.first;
    // Depth 0 means no limit. Otherwise depth counts name segments: depth 1 lists "a" but not
    // "a.b", which has one separator, and depth 2 lists both.
    const bool get_all = prefixes.empty() && (depth == 0 || separators_in(name) < depth);
    const bool prefix_matches =
      std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const std::string & prefix) {
        if (name == prefix) {
          return true;
        }
        if (name.compare(0, prefix.size() + 1, prefix + separator) == 0) {
          // The remainder keeps its leading dot, so that dot counts as well. For prefix "a" and
          // name "a.b" the remainder is ".b" with one separator: depth 1 leaves it out and depth 2
          // includes it.
          return depth == 0 || separators_in(name.substr(prefix.size())) < depth;
        }
        return false;
      });
    if (get_all || prefix_matches) {
      result.names.push_back(name);
      const size_t last_separator = name.find_last_of(separator);
      if (last_separator != std::string::npos) {
        // Records only the direct parent, so "a.b.c" adds "a.b" but not "a". The search keeps a
        // parent shared by several names from being listed twice.
        std::string prefix = name.substr(0, last_separator);
        if (
          std::find(result.prefixes.cbegin(), result.prefixes.cend(), prefix) ==
          result.prefixes.cend()) {
          result.prefixes.push_back(prefix);
        }
      }
    }
  }
  return result;
}

// The caller owns the callback through the returned handle. Only a weak reference is stored below,
// so dropping the handle ends the callback without an explicit removal.
NodeParameters::OnSetParametersCallbackHandle::SharedPtr
NodeParameters::add_on_set_parameters_callback(OnSetParametersCallbackType callback)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);
  auto handle = std::make_shared<OnSetParametersCallbackHandle>();
  handle->callback = std::move(callback);
  // Inserting at the front makes the newest callback run first.
  callbacks_.insert(callbacks_.begin(), handle);
  return handle;
}

// Finds the entry by the address of the handle, so copies of a callback registered twice remain
// distinct. Throws if the handle is not registered.
void NodeParameters::remove_on_set_parameters_callback(
  const OnSetParametersCallbackHandle * const handler)
{
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MutationGuard guard(modification_allowed_);
  auto it = std::find_if(
    callbacks_.begin(), callbacks_.end(),
    [handler](const OnSetParametersCallbackHandle::WeakPtr & weak) {
      return weak.lock().get() == handler;
    });
  if (it == callbacks_.end()) {
    throw std::runtime_error("Callback doesn't exist");
  }
  callbacks_.erase(it);
}

// Takes no lock, since the methods here only read overrides_ once the constructor has filled it.
const std::map<std::string, rclcpp::ParameterValue> & NodeParameters::get_parameter_overrides()
  const
{
  return overrides_;
}

void declare_use_sim_time(NodeParameters & parameters, const rclcpp::Logger & logger)
{
  const std::string name = "use_sim_time";
  // Copied by value on purpose: get_parameter() returns a temporary, and a reference into it would
  // dangle after this statement.
  const rclcpp::ParameterValue value =
    parameters.has_parameter(name)
      ? parameters.get_parameter(name).get_parameter_value()
      : parameters.declare_parameter(name, rclcpp::ParameterValue(false));
  // Catches a parameter that was declared earlier with another type, for instance automatically
  // from an override. When it is declared just above, the bool default makes declare_parameter()
  // itself refuse an override of the wrong type.
  if (value.get_type() != PARAMETER_BOOL) {
    RCLCPP_ERROR(
      logger, "Invalid type '%s' for parameter 'use_sim_time', should be 'bool'",
      rclcpp::to_string(value.get_type()).c_str());
    throw std::invalid_argument("Invalid type for parameter 'use_sim_time', should be 'bool'");
  }
}

}  // namespace detail
}  // namespace rclcpp
