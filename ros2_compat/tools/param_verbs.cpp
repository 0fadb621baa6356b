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

// `ros2 param list|get|set|describe`, as ros2param 0.18 does them over the parameter services.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "python_values.hpp"
#include "rcl_interfaces/msg/parameter_type.hpp"
#include "rclcpp/detail/parameter_type_support.hpp"
#include "verbs.hpp"

namespace ros2cli
{

namespace
{

using rcl_interfaces::msg::ParameterDescriptor;
using rcl_interfaces::msg::ParameterType;
using rcl_interfaces::msg::ParameterValue;
namespace srv = rcl_interfaces::srv;

/// Whether `node` is among the nodes ros2node.api.get_node_names gives.
bool node_found(Session & session, const Arguments & args, const std::string & node)
{
  // Discovery comes before the names are read, so that the lookup sees what was found during the
  // spin time.
  session.discover(spin_time_from(args.get("spin_time")), false);
  // A hidden node is filtered out here unless --include-hidden-nodes is given, and the caller then
  // reports it as not found.
  const auto names = session.node_names(args.flag("include_hidden_nodes"));
  // The comparison is exact on the full name, so callers pass the node through absolute() first.
  return std::any_of(
    names.begin(), names.end(), [&](const NodeName & n) { return n.full_name == node; });
}

/// ros2param.api.call_*: five seconds for the service to show up, then as long as it takes.
template <typename ServiceT>
typename ServiceT::Response::SharedPtr call(
  Session & session, const std::string & service, typename ServiceT::Request::SharedPtr request)
{
  auto client = session.node()->template create_client<ServiceT>(service);
  // The wait also gives up on a signal, so the signal is checked before the failure is called a
  // timeout. The two differ for the user: Interrupted ends silently, while the timeout text is
  // printed by main() with status 1.
  if (!client->wait_for_service(std::chrono::seconds(5))) {
    if (Session::interrupting_signal() != 0) {
      throw Interrupted{};
    }
    throw std::runtime_error("Wait for service timed out");
  }
  auto future = client->async_send_request(request);
  // No time limit is passed, so a node that never answers holds the tool until a signal arrives. A
  // false result is therefore treated as an interruption.
  if (!session.spin_until_complete(future.future)) {
    throw Interrupted{};
  }
  // The future is complete by now, so get() returns the response without blocking.
  return future.get();
}

/// ros2param.api.get_parameter_type_string.
std::string type_string(uint8_t type)
{
  // Both `param list --param-type` and print_descriptor() use these names.
  switch (type) {
    case ParameterType::PARAMETER_BOOL:
      return "boolean";
    case ParameterType::PARAMETER_INTEGER:
      return "integer";
    case ParameterType::PARAMETER_DOUBLE:
      return "double";
    case ParameterType::PARAMETER_STRING:
      return "string";
    case ParameterType::PARAMETER_BYTE_ARRAY:
      return "byte array";
    case ParameterType::PARAMETER_BOOL_ARRAY:
      return "boolean array";
    case ParameterType::PARAMETER_INTEGER_ARRAY:
      return "integer array";
    case ParameterType::PARAMETER_DOUBLE_ARRAY:
      return "double array";
    case ParameterType::PARAMETER_STRING_ARRAY:
      return "string array";
    case ParameterType::PARAMETER_NOT_SET:
      return "not set";
    default:
      // Mirrors the failed dictionary lookup in Python. to_string() promotes the uint8_t to int,
      // so type 42 reads "KeyError: 42" and not a character.
      throw std::runtime_error("KeyError: " + std::to_string(type));
  }
}

// Joins the items as Python prints a list: 1 and 2 give "[1, 2]", and no items give "[]". repr has
// to return a std::string, because it is appended to a plain character literal.
template <typename T, typename F>
std::string python_list(const std::vector<T> & items, F repr)
{
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += (i ? ", " : "") + repr(items[i]);
  }
  return out + "]";
}

// rclpy hands int64[] and float64[] fields out as array.array.
template <typename T, typename F>
std::string python_array(char code, const std::vector<T> & items, F repr)
{
  // Python leaves the list out for an empty array: no items give array('q'), while 1 and 2 give
  // array('q', [1, 2]).
  const std::string head = std::string("array('") + code + "'";
  return items.empty() ? head + ")" : head + ", " + python_list(items, repr) + ")";
}

std::string python_bool(bool value) { return value ? "True" : "False"; }
// A named wrapper, because std::to_string is overloaded and could not be deduced as the repr
// argument of python_array().
std::string python_int(int64_t value) { return std::to_string(value); }

/// The label `ros2 param get` prints, and the value as Python prints it (nullopt: None).
bool describe_value(
  const ParameterValue & v, std::string & label, std::optional<std::string> & value)
{
  // Each known type sets label and value together and returns true. An unknown type returns false
  // and leaves both as they were, which param_get() turns into an error.
  switch (v.type) {
    case ParameterType::PARAMETER_BOOL:
      label = "Boolean value is:";
      value = python_bool(v.bool_value);
      return true;
    case ParameterType::PARAMETER_INTEGER:
      label = "Integer value is:";
      value = python_int(v.integer_value);
      return true;
    case ParameterType::PARAMETER_DOUBLE:
      label = "Double value is:";
      value = python_float(v.double_value);
      return true;
    case ParameterType::PARAMETER_STRING:
      label = "String value is:";
      // A single string is printed bare, while the strings of an array go through python_repr()
      // below, as Python does inside a list.
      value = v.string_value;
      return true;
    case ParameterType::PARAMETER_BYTE_ARRAY:
      label = "Byte values are:";
      value = python_list(v.byte_array_value, python_byte);
      return true;
    case ParameterType::PARAMETER_BOOL_ARRAY:
      label = "Boolean values are:";
      value = python_list(v.bool_array_value, python_bool);
      return true;
    case ParameterType::PARAMETER_INTEGER_ARRAY:
      label = "Integer values are:";
      // 'q' and 'd' are the type codes of Python's array module for signed 64-bit integers and
      // doubles.
      value = python_array('q', v.integer_array_value, python_int);
      return true;
    case ParameterType::PARAMETER_DOUBLE_ARRAY:
      label = "Double values are:";
      value = python_array('d', v.double_array_value, python_float);
      return true;
    case ParameterType::PARAMETER_STRING_ARRAY:
      label = "String values are:";
      value = python_list(v.string_array_value, python_repr);
      return true;
    case ParameterType::PARAMETER_NOT_SET:
      label = "Parameter not set.";
      // An empty optional is kept apart from an empty string: param_get() prints the label alone
      // for it, or None with --hide-type.
      value.reset();
      return true;
    default:
      return false;
  }
}

// What a field that wants a str says to anything else (rosidl's generated setters).
[[noreturn]] void not_a_string()
{
  throw std::runtime_error("AssertionError: The 'string_value' field must be of type 'str'");
}

// For a single integer only; integers inside a list have a message of their own in
// value_from_text(). Being noreturn, it needs no return after the call.
[[noreturn]] void integer_out_of_range()
{
  throw std::runtime_error(
    "AssertionError: The 'integer_value' field must be an integer in "
    "[-9223372036854775808, 9223372036854775807]");
}

/// ros2param.api.get_parameter_value: the type is guessed from the YAML reading of the text.
ParameterValue value_from_text(const std::string & text)
{
  ParameterValue value;
  YAML::Node node;
  try {
    // The text is read as YAML first, so 5 becomes an integer, 5.0 a double and a quoted '5' stays
    // a string.
    node = YAML::Load(text);
  } catch (const YAML::Exception & e) {
    // ros2param takes text that PyYAML cannot parse as it is, but not text it cannot scan.
    if (e.msg == "illegal map value") {
      // Raised for a second mapping on one line, as in a: b: c. The test compares yaml-cpp's
      // message text, so it depends on the library keeping that wording.
      throw std::runtime_error("yaml.scanner.ScannerError: mapping values are not allowed here");
    }
    // Reached when a quoted text is never closed, such as 'abc without its second quote.
    if (e.msg == "illegal EOF in scalar") {
      throw std::runtime_error(
        "yaml.scanner.ScannerError: while scanning a quoted scalar\nfound unexpected end of "
        "stream");
    }
    // Any other parse failure makes the raw text a string value: [1, 2 without its closing bracket
    // is sent just as typed.
    value.type = ParameterType::PARAMETER_STRING;
    value.string_value = text;
    return value;
  }
  const Scalar scalar = resolve(node);
  // PyYAML reads dates as datetime.date, which the string field refuses too.
  static const std::regex timestamp(
    "[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:"
    "[0-9]{2}(?:\\.[0-9]*)?(?:[ \\t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?");
  // yaml-cpp gives the tag "?" to plain scalars, so a quoted date passes as an ordinary string and
  // only an unquoted one is refused. A date alone needs a two-digit month and day to match; one
  // followed by a time may have single digits.
  if (scalar.kind == Kind::Str && node.Tag() == "?" && std::regex_match(scalar.text, timestamp)) {
    not_a_string();
  }
  switch (scalar.kind) {
    case Kind::Bool:
      value.type = ParameterType::PARAMETER_BOOL;
      value.bool_value = scalar.boolean;
      return value;
    case Kind::Int:
      // The overflow has to be checked before the number is used, since a value outside 64 bits
      // cannot be held in the integer field.
      if (scalar.integer_overflow) {
        integer_out_of_range();
      }
      value.type = ParameterType::PARAMETER_INTEGER;
      value.integer_value = scalar.integer;
      return value;
    case Kind::Float:
      value.type = ParameterType::PARAMETER_DOUBLE;
      value.double_value = scalar.real;
      return value;
    case Kind::Str:
      value.type = ParameterType::PARAMETER_STRING;
      value.string_value = scalar.text;
      return value;
    case Kind::Null:
    case Kind::Dict:
      // No break is needed, as the call never returns. An empty value and a mapping both end here.
      not_a_string();
    case Kind::List:
      // A list is the only kind that goes on below; the others have returned or thrown.
      break;
  }
  // All items are resolved before a type is picked, because one differing item changes the type of
  // the whole value.
  std::vector<Scalar> items;
  for (const auto & item : node) {
    items.push_back(resolve(item));
  }
  // all_of() is true for an empty range, so the text [] passes the first test below and becomes an
  // empty boolean array.
  auto all = [&items](auto predicate) {
    return std::all_of(items.begin(), items.end(), predicate);
  };
  // Python's bool is an int, so a list of both is an integer array.
  if (all([](const Scalar & s) { return s.kind == Kind::Bool; })) {
    // The test for booleans has to stay ahead of the one for integers, which accepts booleans as
    // well and would turn [true, false] into numbers.
    value.type = ParameterType::PARAMETER_BOOL_ARRAY;
    for (const auto & s : items) {
      value.bool_array_value.push_back(s.boolean);
    }
  } else if (all([](const Scalar & s) { return s.kind == Kind::Int || s.kind == Kind::Bool; })) {
    value.type = ParameterType::PARAMETER_INTEGER_ARRAY;
    for (const auto & s : items) {
      if (s.integer_overflow) {
        throw std::runtime_error(
          "AssertionError: The 'integer_array_value' field must be a set or sequence and each "
          "value of type 'int' and each integer in [-9223372036854775808, 9223372036854775807]");
      }
      // In a mixed list true counts as 1 and false as 0, so [3, true] is sent as 3 and 1.
      value.integer_array_value.push_back(s.kind == Kind::Bool ? (s.boolean ? 1 : 0) : s.integer);
    }
  } else if (all([](const Scalar & s) { return s.kind == Kind::Float; })) {
    // Integers are not widened here: [1, 2.5] mixes two kinds, fails this test and ends as a
    // string.
    value.type = ParameterType::PARAMETER_DOUBLE_ARRAY;
    for (const auto & s : items) {
      value.double_array_value.push_back(s.real);
    }
  } else if (all([](const Scalar & s) { return s.kind == Kind::Str; })) {
    value.type = ParameterType::PARAMETER_STRING_ARRAY;
    for (const auto & s : items) {
      value.string_array_value.push_back(s.text);
    }
  } else {
    // A list with mixed, nested or null items is sent as one string holding the original text,
    // brackets included: [1, a] stays "[1, a]".
    value.type = ParameterType::PARAMETER_STRING;
    value.string_value = text;
  }
  return value;
}

// Prints one parameter for `param describe`. The type and the "Constraints:" heading always
// appear, while the description, the read-only mark, the range and the additional constraints are
// left out when they are empty or false. At most one of the two ranges is shown.
void print_descriptor(const ParameterDescriptor & descriptor)
{
  std::printf("Parameter name: %s\n", descriptor.name.c_str());
  std::printf("  Type: %s\n", type_string(descriptor.type).c_str());
  if (!descriptor.description.empty()) {
    std::printf("  Description: %s\n", descriptor.description.c_str());
  }
  std::printf("  Constraints:\n");
  if (descriptor.read_only) {
    std::printf("    Read only: true\n");
  }
  // The floating point range comes first, as ros2param adds the two lists in that order.
  if (!descriptor.floating_point_range.empty()) {
    // The message type allows at most one range, so the first element is all there is.
    const auto & range = descriptor.floating_point_range.front();
    std::printf("    Min value: %s\n", python_float(range.from_value).c_str());
    std::printf("    Max value: %s\n", python_float(range.to_value).c_str());
    // A step of zero means that none is set, so no line is printed.
    if (range.step != 0.0) {
      std::printf("    Step: %s\n", python_float(range.step).c_str());
    }
  } else if (!descriptor.integer_range.empty()) {
    const auto & range = descriptor.integer_range.front();
    // The cast makes the argument match PRId64 on every platform. The step below is unsigned in
    // the message and therefore uses PRIu64.
    std::printf("    Min value: %" PRId64 "\n", static_cast<int64_t>(range.from_value));
    std::printf("    Max value: %" PRId64 "\n", static_cast<int64_t>(range.to_value));
    if (range.step != 0) {
      std::printf("    Step: %" PRIu64 "\n", static_cast<uint64_t>(range.step));
    }
  }
  if (!descriptor.additional_constraints.empty()) {
    std::printf("    Additional constraints: %s\n", descriptor.additional_constraints.c_str());
  }
}

}  // namespace

// Lists the parameters of one node or of all visible ones. It discovers the graph, creates a
// client for each node that offers list_parameters, sends every request before waiting for any
// answer, and then prints the nodes in sorted order. A node that does not answer gets a line on
// stderr, and the exit status stays 0.
ExitCode param_list(const Arguments & args)
{
  Session session;
  const bool include_hidden = args.flag("include_hidden_nodes");
  const auto & graph = session.discover(spin_time_from(args.get("spin_time")), true);
  std::vector<NodeName> nodes = session.node_names(include_hidden);
  const bool single = args.values.count("node_name") != 0;
  if (single) {
    const std::string node = absolute(args.get("node_name"));
    // Narrows the list to the requested node, so that the rest of the function works the same way
    // for one node and for many.
    nodes.erase(
      std::remove_if(
        nodes.begin(), nodes.end(), [&](const NodeName & n) { return n.full_name != node; }),
      nodes.end());
    if (nodes.empty()) {
      return fail("Node not found");
    }
  }
  std::optional<std::regex> filter;
  if (args.flag("filter")) {
    // Compiled before any request is sent, so a malformed pattern throws and ends the command
    // without calling a node.
    filter.emplace(args.get("filter"));
  }

  // Ordered as Python sorts ros2node's NodeName tuples: by name, then namespace.
  using Key = std::tuple<std::string, std::string, std::string>;
  using Client = rclcpp::Client<srv::ListParameters>;
  // The sorted keys give the output its order. Nodes with the same name and namespace share a key
  // and are asked only once.
  std::map<Key, Client::SharedPtr> clients;
  const auto services = graph.services();
  for (const auto & node : nodes) {
    const std::string service = node.full_name + "/list_parameters";
    // A node without the service, or whose service is hidden when hidden ones are not wanted, is
    // skipped without a message.
    if (services.count(service) != 0 && (include_hidden || !is_hidden_name(service))) {
      clients.emplace(
        Key{node.name, node.node_namespace, node.full_name},
        session.node()->create_client<srv::ListParameters>(service));
    }
  }

  // Each node is asked as soon as its service is matched, however long that takes.
  std::map<Key, std::optional<Client::FutureAndRequestId>> futures;
  // Runs until every client has an entry in futures, which means its request was sent. With no
  // clients it does not run at all.
  while (futures.size() < clients.size()) {
    for (const auto & entry : clients) {
      if (futures.count(entry.first) == 0 && entry.second->service_is_ready()) {
        auto request = std::make_shared<srv::ListParameters::Request>();
        if (args.lists.count("param_prefixes") != 0) {
          request->prefixes = args.lists.at("param_prefixes");
        }
        // The subscript inserts an empty optional that is filled at once, so the count() test
        // above keeps a node from being asked twice.
        futures[entry.first].emplace(entry.second->async_send_request(request));
      }
    }
    for (const auto & entry : clients) {
      if (futures.count(entry.first) == 0) {
        // Waits on the first unsent node only, for 50 ms at most, and then scans again. Another
        // node that became ready in the meantime, or a signal, is thus noticed soon.
        entry.second->wait_for_service(std::chrono::milliseconds(50));
        break;
      }
    }
    if (Session::interrupting_signal() != 0) {
      throw Interrupted{};
    }
  }
  // A second at most for each answer, as ros2param waits.
  std::map<Key, srv::ListParameters::Response::SharedPtr> responses;
  for (auto & entry : futures) {
    // The waits follow one another, so three silent nodes can take about three seconds. A node
    // that misses its second gets no entry in responses.
    if (session.spin_until_complete(entry.second->future, std::chrono::seconds(1))) {
      responses[entry.first] = entry.second->get();
    }
  }

  // Goes through the clients and not the responses, so that a missing answer is reported at that
  // node's place in the order.
  for (const auto & entry : clients) {
    const std::string & full_name = std::get<2>(entry.first);
    auto it = responses.find(entry.first);
    if (it == responses.end()) {
      std::fflush(stdout);
      std::fprintf(
        stderr, "Exception while calling service of node '%s': None\n", full_name.c_str());
      continue;
    }
    std::vector<std::string> names = it->second->result.names;
    std::sort(names.begin(), names.end());
    if (filter) {
      // For the pattern "use", use_sim_time stays and my_use is dropped, because a match has to
      // begin at the first character.
      names.erase(
        std::remove_if(
          names.begin(), names.end(),
          [&](const std::string & name) {
            // re.match: anchored at the start only.
            return !std::regex_search(name, *filter, std::regex_constants::match_continuous);
          }),
        names.end());
    }
    // The heading is left out when a single node was asked for, and when nothing remains under it
    // after filtering.
    if (!single && !names.empty()) {
      std::printf("%s:\n", full_name.c_str());
    }
    std::map<std::string, std::string> types;
    if (args.flag("param_type")) {
      auto request = std::make_shared<srv::DescribeParameters::Request>();
      request->names = names;
      // A second request, made after the filter so that only the names to be printed are asked
      // for. Unlike the listing, it goes through call() and has no one-second limit on the answer.
      const auto described =
        call<srv::DescribeParameters>(session, full_name + "/describe_parameters", request);
      for (const auto & descriptor : described->descriptors) {
        // Stored by name, so the printing below does not depend on the order of the descriptors.
        types[descriptor.name] = type_string(descriptor.type);
      }
    }
    for (const auto & name : names) {
      if (args.flag("param_type")) {
        auto type = types.find(name);
        if (type == types.end()) {
          // A name without a descriptor ends the whole command, including the nodes still to come.
          throw std::runtime_error("KeyError: " + python_repr(name));
        }
        std::printf("  %s (type: %s)\n", name.c_str(), type->second.c_str());
      } else {
        std::printf("  %s\n", name.c_str());
      }
    }
  }
  return 0;
}

// Prints one parameter value. The absolute name serves only to find the node; describe_value()
// then supplies the label and the text.
ExitCode param_get(const Arguments & args)
{
  Session session;
  if (!node_found(session, args, absolute(args.get("node_name")))) {
    return fail("Node not found");
  }
  auto request = std::make_shared<srv::GetParameters::Request>();
  request->names = {args.get("parameter_name")};
  // The name as given: a relative one resolves against the tool's own namespace, "/".
  const auto response =
    call<srv::GetParameters>(session, args.get("node_name") + "/get_parameters", request);
  if (response->values.empty()) {
    // An empty answer goes through fail(), whereas a value that arrives with the type "not set" is
    // printed below and returns 0.
    return fail("Parameter not set");
  }
  std::string label;
  std::optional<std::string> value;
  if (!describe_value(response->values.front(), label, value)) {
    return fail("Unknown parameter type '" + std::to_string(response->values.front().type) + "'");
  }
  if (args.flag("hide_type")) {
    // An unset value has no text of its own, so None is printed in its place.
    std::printf("%s\n", value ? value->c_str() : "None");
  } else if (value) {
    std::printf("%s %s\n", label.c_str(), value->c_str());
  } else {
    std::printf("%s\n", label.c_str());
  }
  return 0;
}

// Sets one parameter, with its type guessed from the text. The text is converted before the
// service is called, so one that value_from_text() refuses never reaches the node.
ExitCode param_set(const Arguments & args)
{
  Session session;
  if (!node_found(session, args, absolute(args.get("node_name")))) {
    return fail("Node not found");
  }
  auto request = std::make_shared<srv::SetParameters::Request>();
  rcl_interfaces::msg::Parameter parameter;
  parameter.name = args.get("parameter_name");
  parameter.value = value_from_text(args.get("value"));
  request->parameters.push_back(parameter);
  const auto response =
    call<srv::SetParameters>(session, args.get("node_name") + "/set_parameters", request);
  // One parameter was sent, so exactly one result has to come back; front() below relies on that.
  if (response->results.size() != 1) {
    throw std::runtime_error("AssertionError");
  }
  const auto & result = response->results.front();
  // The colon belongs to the reason, so an empty reason leaves the message without a dangling
  // separator.
  const std::string reason = result.reason.empty() ? "" : ": " + result.reason;
  if (result.successful) {
    std::printf("Set parameter successful%s\n", reason.c_str());
  } else {
    // A refusal is reported, yet the exit status stays 0.
    std::fflush(stdout);
    std::fprintf(stderr, "Setting parameter failed%s\n", reason.c_str());
  }
  return 0;
}

// Prints a description of each named parameter, with one request for all the names.
ExitCode param_describe(const Arguments & args)
{
  Session session;
  if (!node_found(session, args, absolute(args.get("node_name")))) {
    return fail("Node not found");
  }
  auto request = std::make_shared<srv::DescribeParameters::Request>();
  // at() throws when the list is missing; the parser declares parameter_names as a required
  // positional that may repeat.
  request->names = args.lists.at("parameter_names");
  const auto response =
    call<srv::DescribeParameters>(session, args.get("node_name") + "/describe_parameters", request);
  // The output follows the order of the response and is not sorted. An answer without descriptors
  // prints nothing and still returns 0.
  for (const auto & descriptor : response->descriptors) {
    print_descriptor(descriptor);
  }
  return 0;
}

}  // namespace ros2cli
