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

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "daemon.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "python_values.hpp"
#include "rclcpp/detail/type_support.hpp"
#include "rclcpp/utilities.hpp"
#include "verbs.hpp"

namespace ros2cli
{

namespace
{

using lifecycle_msgs::msg::State;
using lifecycle_msgs::msg::Transition;
using lifecycle_msgs::msg::TransitionDescription;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetAvailableStates;
using lifecycle_msgs::srv::GetAvailableTransitions;
using lifecycle_msgs::srv::GetState;

// ---- values as Python prints them --------------------------------------------------------

// str() of a value, which is what a string field makes of whatever it is given.
std::string python_str(const YAML::Node & node);

// Strings go through python_repr and every other kind through python_str, since only for strings
// do str() and repr() differ here. The two functions call each other to walk nested lists and
// dicts, hence the declaration of python_str ahead of this one.
std::string python_repr_of(const YAML::Node & node)
{
  const Scalar s = resolve(node);
  return s.kind == Kind::Str ? python_repr(s.text) : python_str(node);
}

// Resolves the node first, so the text follows the YAML type and not the spelling: yes gives
// "True" and 0x10 gives "16". A string comes back bare at the top level, but inside a list or dict
// its elements take the repr form, as in Python.
std::string python_str(const YAML::Node & node)
{
  const Scalar s = resolve(node);
  switch (s.kind) {
    case Kind::Null:
      return "None";
    case Kind::Bool:
      return s.boolean ? "True" : "False";
    case Kind::Int:
      return std::to_string(s.integer);
    case Kind::Float:
      return python_float(s.real);
    case Kind::Str:
      return s.text;
    case Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < node.size(); ++i) {
        // The separator goes before each element but the first, so [1, yes] becomes "[1, True]"
        // and an empty list "[]".
        out += (i ? ", " : "") + python_repr_of(node[i]);
      }
      return out + "]";
    }
    case Kind::Dict: {
      std::string out = "{";
      bool first = true;
      for (const auto & item : node) {
        out +=
          (first ? "" : ", ") + python_repr_of(item.first) + ": " + python_repr_of(item.second);
        first = false;
      }
      return out + "}";
    }
  }
  // Each Kind returns inside the switch; this only keeps a value outside the enum from running off
  // the end of the function.
  return "";
}

// ---- rosidl_runtime_py.set_message_fields for the request types ------------------------------

struct FieldError
{
  // Text of the Python exception that the same input would raise. The fill functions throw it and
  // call() catches it, putting "Failed to populate field: " in front. The struct does not derive
  // from std::exception, so a handler for that type would not catch it.
  std::string message;
};

// Must run before a node is iterated as key/value pairs: yaml-cpp iterates a scalar as if it were
// empty, so without this check a plain 5 would pass as a mapping with no fields. For 5 the error
// reads "'int' object has no attribute 'items'".
void require_dict(const YAML::Node & values)
{
  const Kind kind = resolve(values).kind;
  if (kind != Kind::Dict) {
    throw FieldError{std::string("'") + python_type(kind) + "' object has no attribute 'items'"};
  }
}

// Converts as Python's int() would, then applies the range check of a uint8 field. Each kind
// either leaves its result in number for the shared check at the end or throws its own message
// first.
uint8_t to_uint8(const YAML::Node & value, const char * field)
{
  const Scalar s = resolve(value);
  int64_t number = 0;
  switch (s.kind) {
    case Kind::Int:
      // On overflow s.integer stays 0, which would pass as a valid id. 256 is the first value past
      // the range, so the check below rejects it.
      number = s.integer_overflow ? 256 : s.integer;
      break;
    case Kind::Bool:
      number = s.boolean ? 1 : 0;
      break;
    case Kind::Float:
      if (std::isnan(s.real)) {
        throw FieldError{"cannot convert float NaN to integer"};
      }
      if (std::isinf(s.real)) {
        throw FieldError{"cannot convert float infinity to integer"};
      }
      // The cast drops the fraction toward zero, as int() does: 3.9 gives 3, and -0.5 gives 0 and
      // so passes the range check.
      number = static_cast<int64_t>(s.real);
      break;
    case Kind::Str: {
      // Accepts what int() takes in base 10: outer whitespace, one sign, and single underscores
      // between digits. "1_0" matches, while "1__0", "_1" and "1e5" do not. At least one digit is
      // certain after this, so stoll below has something to parse.
      static const std::regex int_text("\\s*[-+]?[0-9](_?[0-9])*\\s*");
      if (!std::regex_match(s.text, int_text)) {
        throw FieldError{"invalid literal for int() with base 10: " + python_repr(s.text)};
      }
      std::string digits;
      for (char c : s.text) {
        // Underscores have to go because stoll stops at the first one and would read "1_0" as 1.
        // The minus sign stays, so a negative number reaches the range check.
        if (c != '_' && c != ' ' && c != '+') {
          digits += c;
        }
      }
      // Reads base 10 whatever the leading zeros, so a quoted "010" is 10, while an unquoted 010
      // was already resolved as octal 8.
      number = std::stoll(digits);
      break;
    }
    // Null, list and dict arrive here. Null and list throw in require_dict; a dict throws on its
    // first key, so only an empty {} gets through and yields 0.
    default:
      // int() refuses it; the nested fill then fails on the value itself.
      require_dict(value);
      for (const auto & item : value) {
        throw FieldError{"'int' object has no attribute '" + item.first.Scalar() + "'"};
      }
      number = 0;
  }
  if (number < 0 || number > 255) {
    throw FieldError{
      std::string("The '") + field + "' field must be an unsigned integer in [0, 255]"};
  }
  return static_cast<uint8_t>(number);
}

// Writes each field as it is met, so fields before a bad key are already set when the error is
// thrown. Keys that are left out keep the value the message was constructed with.
void fill_transition(const YAML::Node & values, Transition & transition)
{
  require_dict(values);
  for (const auto & item : values) {
    const std::string key = item.first.Scalar();
    if (key == "id") {
      transition.id = to_uint8(item.second, "id");
    } else if (key == "label") {
      // Any YAML value is accepted for the label and turned into text: label: 5 stores "5" and
      // label: yes stores "True".
      transition.label = python_str(item.second);
    } else {
      throw FieldError{"'Transition' object has no attribute '" + key + "'"};
    }
  }
}

// Serves the requests without fields. The loop throws on its first pass, so only an empty mapping
// is accepted; {foo: 1} for GetState gives "'GetState_Request' object has no attribute 'foo'".
template <typename RequestT>
void fill_request(const YAML::Node & values, const char * type_name, RequestT &)
{
  require_dict(values);
  for (const auto & item : values) {
    throw FieldError{
      std::string("'") + type_name + "' object has no attribute '" + item.first.Scalar() + "'"};
  }
}

// Overload resolution prefers this non-template version for ChangeState. It has to be declared
// before call(), because argument-dependent lookup from that template does not search this
// namespace.
void fill_request(const YAML::Node & values, const char *, ChangeState::Request & request)
{
  require_dict(values);
  for (const auto & item : values) {
    const std::string key = item.first.Scalar();
    if (key != "transition") {
      throw FieldError{"'ChangeState_Request' object has no attribute '" + key + "'"};
    }
    fill_transition(item.second, request.transition);
  }
}

// ---- Python reprs of the messages ------------------------------------------------------------

std::string repr(const State & s)
{
  return "lifecycle_msgs.msg.State(id=" + std::to_string(s.id) + ", label=" + python_repr(s.label) +
         ")";
}

std::string repr(const Transition & t)
{
  return "lifecycle_msgs.msg.Transition(id=" + std::to_string(t.id) +
         ", label=" + python_repr(t.label) + ")";
}

std::string repr(const TransitionDescription & d)
{
  return "lifecycle_msgs.msg.TransitionDescription(transition=" + repr(d.transition) +
         ", start_state=" + repr(d.start_state) + ", goal_state=" + repr(d.goal_state) + ")";
}

// The repr() overloads for the element types must stand above this template: the messages live in
// another namespace, so a later overload would not be found when it is instantiated.
template <typename T>
std::string repr_list(const std::vector<T> & items)
{
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += (i ? ", " : "") + repr(items[i]);
  }
  return out + "]";
}

// The parameter is unnamed because it only selects the overload; the request has no fields to
// print.
std::string repr(const GetState::Request &) { return "lifecycle_msgs.srv.GetState_Request()"; }
std::string repr(const GetAvailableStates::Request &)
{
  return "lifecycle_msgs.srv.GetAvailableStates_Request()";
}
std::string repr(const GetAvailableTransitions::Request &)
{
  return "lifecycle_msgs.srv.GetAvailableTransitions_Request()";
}
std::string repr(const ChangeState::Request & r)
{
  return "lifecycle_msgs.srv.ChangeState_Request(transition=" + repr(r.transition) + ")";
}
std::string repr(const GetState::Response & r)
{
  return "lifecycle_msgs.srv.GetState_Response(current_state=" + repr(r.current_state) + ")";
}
std::string repr(const ChangeState::Response & r)
{
  return std::string("lifecycle_msgs.srv.ChangeState_Response(success=") +
         (r.success ? "True" : "False") + ")";
}
std::string repr(const GetAvailableStates::Response & r)
{
  return "lifecycle_msgs.srv.GetAvailableStates_Response(available_states=" +
         repr_list(r.available_states) + ")";
}
std::string repr(const GetAvailableTransitions::Response & r)
{
  return "lifecycle_msgs.srv.GetAvailableTransitions_Response(available_transitions=" +
         repr_list(r.available_transitions) + ")";
}

// ---- the call ---------------------------------------------------------------------------------

template <typename ServiceT>
ExitCode call(
  const std::string & service_name, const char * request_type_name, const YAML::Node & values,
  double rate)
{
  using Request = typename ServiceT::Request;
  using Response = typename ServiceT::Response;
  // Declared before the client, which is created from its node, so that the client is destroyed
  // first.
  Session session;
  auto client = session.node()->template create_client<ServiceT>(service_name);
  auto request = std::make_shared<Request>();
  // Values are checked before any discovery or waiting, so a bad field is reported at once even
  // when the service does not exist.
  try {
    fill_request(values, request_type_name, *request);
  } catch (const FieldError & e) {
    return fail("Failed to populate field: " + e.message);
  }

  // ros2cli says it waits only for a service that is not there yet; one the graph already
  // shows is just being matched.
  const std::string fqn = client->get_service_name();
  const auto & graph = session.discover(kDefaultSpinTime, true);
  // Both the request and the reply endpoint must be in the graph with this service's type names.
  // For /a/get_state the names looked up are rq/a/get_stateRequest and rr/a/get_stateReply.
  const bool known =
    graph.has_endpoint(
      "rq" + fqn + "Request", rclcpp::detail::DdsType<Request>::descriptor()->m_typename, true) &&
    graph.has_endpoint(
      "rr" + fqn + "Reply", rclcpp::detail::DdsType<Response>::descriptor()->m_typename, false);
  // Evaluated left to right: a ready service skips the wait, a known one gets up to five seconds
  // to match without any output, and an unknown one prints the waiting message at once.
  if (
    !client->service_is_ready() && !(known && client->wait_for_service(std::chrono::seconds(5)))) {
    std::printf("waiting for service to become available...\n");
    if (!client->wait_for_service()) {
      // Signal 2 is SIGINT: Ctrl-C during the wait just returns 1, while any other end of the wait
      // is reported as an invalid context.
      if (Session::interrupting_signal() != 2) {
        return fail(
          "failed to check service availability: rcl node's context is invalid, at "
          "./src/rcl/node.c:428");
      }
      return 1;
    }
  }
  // A rate of 4 gives a period of 0.25 s. Without a rate the period is 0 and goes unused, as the
  // loop ends after one response.
  const auto period = std::chrono::duration<double>(rate > 0.0 ? 1.0 / rate : 0.0);
  for (;;) {
    std::printf("requester: making request: %s\n\n", repr(*request).c_str());
    // Taken before sending, so the rate counts from request to request: at 2 per second, a reply
    // that takes 0.3 s leaves about 0.2 s to sleep. Each round starts a new schedule, so a slow
    // reply is not made up for by faster calls later.
    const auto last_call = std::chrono::steady_clock::now();
    auto future = client->async_send_request(request);
    if (!session.spin_until_complete(future.future)) {
      return 1;
    }
    // The spin has reported completion, so get() has the response ready and does not block.
    std::printf("response:\n%s\n\n", repr(*future.get()).c_str());
    if (rate <= 0.0 || !rclcpp::ok()) {
      break;
    }
    const auto next = last_call + std::chrono::duration_cast<std::chrono::nanoseconds>(period);
    if (!rclcpp::sleep_for(next - std::chrono::steady_clock::now())) {
      // Only a shut-down context ends the loop here; a false return from the sleep for another
      // reason goes on to the next request. Ending this way still returns 0.
      if (!rclcpp::ok()) {
        break;
      }
    }
  }
  return 0;
}

}  // namespace

ExitCode service_call(const Arguments & args)
{
  double rate = 0.0;
  // 0.0 is kept to mean that no rate was given, which call() reads as a single request. A given
  // rate must therefore be above zero.
  if (args.values.count("rate") != 0) {
    rate = std::stod(args.get("rate"));
    if (rate <= 0.0) {
      return fail("rate must be greater than zero");
    }
  }
  // Resolve the type the way ros2cli imports it: pkg/srv/Type, or pkg/Type for short.
  std::vector<std::string> parts;
  const std::string type = args.get("service_type");
  size_t start = 0;
  for (;;) {
    const size_t slash = type.find('/', start);
    // At the last part slash is npos, which as a length means the rest of the string. One part is
    // pushed even when there is no slash, so parts.back() below has an element.
    parts.push_back(type.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  if (parts.size() == 2) {
    // The braced list copies both strings before parts is overwritten, so
    // "lifecycle_msgs/GetState" becomes lifecycle_msgs, srv, GetState.
    parts = {parts[0], "srv", parts[1]};
  }
  const bool lifecycle = parts.size() == 3 && parts[0] == "lifecycle_msgs";
  const std::string name = parts.back();
  // These names exist but are messages, so they get their own error instead of the one for an
  // unknown type.
  if (
    lifecycle && parts[1] == "msg" &&
    (name == "State" || name == "Transition" || name == "TransitionDescription" ||
     name == "TransitionEvent")) {
    return fail("The passed type is not a service");
  }
  const bool known_service = lifecycle && parts[1] == "srv" &&
                             (name == "GetState" || name == "ChangeState" ||
                              name == "GetAvailableStates" || name == "GetAvailableTransitions");
  if (!known_service) {
    return fail("The passed service type is invalid");
  }

  YAML::Node values;
  try {
    // With no values given, "{}" parses to an empty mapping, which the fill functions accept as no
    // fields set. Only YAML syntax is checked here; field names and types are checked in call().
    values = YAML::Load(args.get("values", "{}"));
  } catch (const YAML::Exception & e) {
    return fail(std::string("yaml.YAMLError: ") + e.what());
  }
  const std::string service = args.get("service_name");
  if (name == "GetState") {
    return call<GetState>(service, "GetState_Request", values, rate);
  }
  if (name == "ChangeState") {
    return call<ChangeState>(service, "ChangeState_Request", values, rate);
  }
  if (name == "GetAvailableStates") {
    return call<GetAvailableStates>(service, "GetAvailableStates_Request", values, rate);
  }
  // Needs no test of the name: known_service lets only four through and the other three have
  // returned.
  return call<GetAvailableTransitions>(service, "GetAvailableTransitions_Request", values, rate);
}

ExitCode service_list(const Arguments & args, bool include_hidden_services)
{
  const auto services = list_graph(args, true).services;
  // Names are filtered before counting, so the printed count matches the lines that would be
  // listed. The count takes precedence over show_types.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto & entry : services) {
    if (!include_hidden_services && is_hidden_name(entry.first)) {
      continue;
    }
    std::string types;
    for (const auto & t : entry.second) {
      types += (types.empty() ? "" : ", ") + t;
    }
    lines.emplace_back(entry.first, types);
  }
  if (args.flag("count_services")) {
    std::printf("%zu\n", lines.size());
    return 0;
  }
  for (const auto & line : lines) {
    if (args.flag("show_types")) {
      std::printf("%s [%s]\n", line.first.c_str(), line.second.c_str());
    } else {
      std::printf("%s\n", line.first.c_str());
    }
  }
  return 0;
}

ExitCode service_type(const Arguments & args, bool include_hidden_services)
{
  const auto services = list_graph(args, true).services;
  const std::string name = args.get("service_name");
  auto it = services.find(name);
  // A hidden service is treated like one that does not exist: exit code 1 and no output, unless
  // hidden services are included.
  if (it == services.end() || (!include_hidden_services && is_hidden_name(name))) {
    return 1;
  }
  for (const auto & t : it->second) {
    std::printf("%s\n", t.c_str());
  }
  return 0;
}

ExitCode service_find(const Arguments & args, bool include_hidden_services)
{
  const auto services = list_graph(args, true).services;
  const std::string type = args.get("service_type");
  std::vector<std::string> names;
  for (const auto & entry : services) {
    // The type is compared whole; the short pkg/Type form that service_call expands is not
    // expanded here. Finding nothing is no error, unlike in service_type: the result is an empty
    // list, or 0 when counting, with exit code 0.
    if ((include_hidden_services || !is_hidden_name(entry.first)) && entry.second.count(type)) {
      names.push_back(entry.first);
    }
  }
  if (args.flag("count_services")) {
    std::printf("%zu\n", names.size());
    return 0;
  }
  for (const auto & name : names) {
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

}  // namespace ros2cli
