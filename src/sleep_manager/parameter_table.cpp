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

#include "sleep_manager/parameter_table.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sleep_manager/client_node.hpp"
#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

// Defines the manager's start-up parameters as a table of rows and turns given values into a
// checked configuration. CheckParameters drives the work: it reads each value through one Reader,
// which looks up the row's type, range and default and falls back to the default on a fault.
// Faults do not stop the pass; they gather as errors and warnings in one ConfigurationCheck, so a
// single run reports them together. Client names come first, because the allow_fail and constraint
// rows are built from them, and the cycle and unknown-key checks come last, because they need the
// finished lists. Descriptor turns the same rows into ROS parameter descriptors.
constexpr char kConstraintPrefix[] = "constraint.";
constexpr char kAllowFailSuffix[] = ".allow_fail";
constexpr char kReadOnly[] = " Read at start-up; restart the manager to change it.";

using Names = std::vector<std::string>;

// Builds a row whose value is also checked against from and to, both inclusive. A wrong type is
// reported with the text made from unit, a number out of range with range_text, so range_text has
// to agree with the two limits.
ParameterRow Integer(
  const std::string & name, std::optional<int64_t> default_value, const std::string & unit,
  const std::string & range_text, const std::string & description, int64_t from, int64_t to)
{
  ParameterRow row;
  row.name = name;
  row.type = rclcpp::PARAMETER_INTEGER;
  // Without a default the row's default stays PARAMETER_NOT_SET, which is how Reader::Read
  // recognises a required parameter.
  if (default_value) {
    row.default_value = rclcpp::ParameterValue(*default_value);
  }
  row.expected = "an integer number of " + unit;
  row.description = description;
  row.ranged = true;
  row.range_text = range_text;
  row.from = from;
  row.to = to;
  return row;
}

// The type is taken from the default, so the default must carry one: an empty Names{} still makes
// the row a string array. Such rows have no range.
ParameterRow Typed(
  const std::string & name, const rclcpp::ParameterValue & default_value,
  const std::string & expected, const std::string & description)
{
  ParameterRow row;
  row.name = name;
  row.type = default_value.get_type();
  row.default_value = default_value;
  row.expected = expected;
  row.description = description;
  return row;
}

// The client library's own parameters, which every node may be given.
bool LibraryParameter(const std::string & name)
{
  // rfind with position 0 can match only at the start of the name, so this is a prefix test that
  // does not scan the rest.
  return name == "use_sim_time" || name == "start_type_description_service" ||
         name.rfind("qos_overrides.", 0) == 0;
}

std::string Quoted(const std::string & text) { return "\"" + text + "\""; }

// Returns either nothing or a text with its own leading space, so callers can append it to a
// message without a test.
std::string DidYouMean(const std::string & name, const Names & known)
{
  const std::string closest = ClosestName(name, known);
  return closest.empty() ? "" : " (did you mean " + Quoted(closest) + "?)";
}

std::string ValueText(const rclcpp::ParameterValue & value)
{
  std::string text;
  if (value.get_type() == rclcpp::PARAMETER_DOUBLE) {
    // As the user wrote it: 2.5, not 2.500000.
    std::ostringstream out;
    // A whole double loses its point here, so 2.0 prints as 2; the type added below makes it "2
    // (double)" and shows why an integer parameter refused it.
    out << value.get<double>();
    text = out.str();
  } else {
    text = rclcpp::to_string(value);
  }
  return text + " (" + rclcpp::to_string(value.get_type()) + ")";
}

// Reads the given values against the table; each fault becomes one error.
class Reader
{
public:
  // Keeps references to both arguments, so the map and the check must outlive the reader.
  Reader(const std::map<std::string, rclcpp::ParameterValue> & given, ConfigurationCheck & check)
  : given_(given), check_(check)
  {
  }

  // The value of `row`, or its default when it is not given or faulty.
  rclcpp::ParameterValue Read(const ParameterRow & row)
  {
    const auto it = given_.find(row.name);
    // A key that is present but has no value is treated like an absent one.
    if (it == given_.end() || it->second.get_type() == rclcpp::PARAMETER_NOT_SET) {
      // Only a row without a default makes absence an error. The flag is set beside the message so
      // that a caller can tell a missing parameter from a faulty one without parsing text.
      if (row.default_value.get_type() == rclcpp::PARAMETER_NOT_SET) {
        check_.required_missing = true;
        Error(
          "parameter " + Quoted(row.name) + " is missing: give it " + row.expected +
          ", in the parameter file or as --ros-args -p " + row.name + ":=<value>");
      }
      return row.default_value;
    }
    const rclcpp::ParameterValue & value = it->second;
    // The types must match exactly, with no conversion: 5.0 for an integer row is an error, and so
    // is 1 for a true-or-false row.
    if (value.get_type() != row.type) {
      Error(
        "parameter " + Quoted(row.name) + " must be " + row.expected + ", but it is " +
        ValueText(value));
      return row.default_value;
    }
    // Ranged rows come from Integer and the type has matched by now, so reading an int64_t here
    // cannot throw. For resync_time, with limits 1 and 2147483647, 1 passes and 0 is an error.
    if (row.ranged) {
      const int64_t number = value.get<int64_t>();
      if (number < row.from || number > row.to) {
        Error(
          "parameter " + Quoted(row.name) + " must be " + row.range_text + ", but it is " +
          std::to_string(number));
        return row.default_value;
      }
    }
    return value;
  }

  // The fallback is used only when Read returns no value, that is, for a required parameter that
  // is missing or faulty. An error has been recorded by then, so the fallback is a placeholder and
  // not a usable setting.
  template <typename T>
  T Get(const ParameterRow & row, const T & fallback)
  {
    const rclcpp::ParameterValue value = Read(row);
    return value.get_type() == rclcpp::PARAMETER_NOT_SET ? fallback : value.get<T>();
  }

  void Error(const std::string & text) { check_.errors.push_back(text); }
  void Warn(const std::string & text) { check_.warnings.push_back(text); }

private:
  const std::map<std::string, rclcpp::ParameterValue> & given_;
  ConfigurationCheck & check_;
};

// Names that must each reach a node of their own: valid, and not the same node twice, also
// when spelt once relative and once absolute.
void CheckNames(
  Reader & reader, const std::string & parameter, const Names & names,
  const std::string & node_namespace)
{
  // Maps each resolved name to the spelling that was listed first, so that the message can quote
  // both spellings.
  std::map<std::string, std::string> resolved;
  for (const auto & name : names) {
    const std::string fault = NodeNameFault(name);
    if (!fault.empty()) {
      reader.Error("parameter " + Quoted(parameter) + " lists " + Quoted(name) + ", " + fault);
      // A malformed name is reported once and is not resolved, so it takes no part in the
      // duplicate check.
      continue;
    }
    const std::string full = ResolveNodeName(name, node_namespace);
    // emplace leaves an existing entry alone, so each repeat is compared with the first spelling:
    // a name listed three times gives two errors.
    const auto inserted = resolved.emplace(full, name);
    if (inserted.second) {
      continue;
    }
    const std::string & first = inserted.first->second;
    if (first == name) {
      reader.Error(
        "parameter " + Quoted(parameter) + " lists " + Quoted(name) +
        " more than once; list each client once");
    } else {
      reader.Error(
        "parameter " + Quoted(parameter) + " lists " + Quoted(first) + " and " + Quoted(name) +
        ", which are the same node " + full + "; list each client once");
    }
  }
}

// Builds throwaway client records, with no client behind them, just to run the graph's cycle
// search on the constraints. With client_nodes [camera, planner] and planner constrained by
// [camera], camera is record 0 and planner record 1; record 1 gets prerequisite 0 and record 0
// gets dependent 1.
void CheckCycle(Reader & reader, const Configuration & configuration)
{
  std::vector<std::shared_ptr<ClientNode>> records;
  std::map<std::string, int> index;
  for (const auto & name : configuration.client_nodes) {
    // The index must equal the record's position in the vector. A name listed twice still gets a
    // second record, but the map keeps pointing to the first.
    index.emplace(name, static_cast<int>(records.size()));
    records.push_back(
      std::make_shared<ClientNode>(static_cast<int>(records.size()), name, nullptr));
  }
  for (const auto & entry : configuration.constraints) {
    for (const auto & before : entry.second) {
      // Names outside client_nodes have no record; CheckParameters has already warned that they
      // are not waited for.
      if (index.count(before) > 0) {
        // entry.first needs no lookup test because CheckParameters stores constraints for
        // configured clients only. For another name, operator[] would insert index 0 and tie the
        // constraint to the wrong client.
        records[index[entry.first]]->prerequisites.push_back(index[before]);
        records[index[before]]->dependents.push_back(index[entry.first]);
      }
    }
  }
  const std::vector<int> cycle = ConstraintGraph(records).FindCycle();
  if (cycle.empty()) {
    return;
  }
  std::string names;
  for (size_t i = 0; i < cycle.size(); ++i) {
    // The cycle holds positions in records, which are turned back into names for the message.
    names += (i > 0 ? " -> " : "") + records[cycle[i]]->name;
  }
  reader.Error(
    "the constraints form a cycle, so these clients could never wake up or go to sleep: " + names +
    " (each one waits for the next); remove one of these constraints");
}

// Collects every key that has a meaning for this configuration and warns about the other given
// ones. These are warnings and not errors, since an unknown key does not change what was read.
void CheckUnknownKeys(
  Reader & reader, const std::map<std::string, rclcpp::ParameterValue> & given,
  const Configuration & configuration)
{
  Names known;
  for (const auto & row : ManagerParameters()) {
    known.push_back(row.name);
  }
  for (const auto & name : configuration.client_nodes) {
    known.push_back(name + kAllowFailSuffix);
  }
  // Includes names that are not in client_nodes: CheckParameters has warned about those already,
  // and a second warning for their constraint key would only repeat it.
  for (const auto & name : configuration.constraint_node_list) {
    known.push_back(kConstraintPrefix + name);
  }
  const auto listed = [](const Names & names, const std::string & name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const auto & entry : given) {
    const std::string & name = entry.first;
    if (LibraryParameter(name) || listed(known, name)) {
      continue;
    }
    std::string hint;
    // sizeof counts the terminating null, hence the - 1. The length test keeps the unsigned
    // subtraction from wrapping for names shorter than the suffix. For "camra.allow_fail", 16
    // characters less 11 gives position 5, so the client is "camra".
    const size_t suffix = name.size() >= sizeof(kAllowFailSuffix) - 1
                            ? name.size() - (sizeof(kAllowFailSuffix) - 1)
                            : std::string::npos;
    if (name.rfind(kConstraintPrefix, 0) == 0) {
      const std::string client = name.substr(sizeof(kConstraintPrefix) - 1);
      // The key would be known if its client were in constraint_node_list, so here the client is
      // configured but its list is ignored. If the client is not configured either, the hint stays
      // empty and the general message below is used.
      if (listed(configuration.client_nodes, client)) {
        hint = ": add " + client + " to constraint_node_list for it to count";
      }
    } else if (
      suffix != std::string::npos &&
      name.compare(suffix, std::string::npos, kAllowFailSuffix) == 0) {
      const std::string client = name.substr(0, suffix);
      // The suggestion is sought among client names instead of whole keys: with camera configured,
      // "camra.allow_fail" leads to "camera", one edit away.
      if (!listed(configuration.client_nodes, client)) {
        hint = ": " + client + " is not in client_nodes" +
               DidYouMean(client, configuration.client_nodes);
      }
    }
    if (hint.empty()) {
      reader.Warn("unknown parameter " + Quoted(name) + DidYouMean(name, known));
    } else {
      reader.Warn("unknown parameter " + Quoted(name) + hint);
    }
  }
}

}  // namespace

// The table is built on the first call and lives until the process ends, so references to its rows
// stay valid. Parameters named after a client are not in it; AllowFailRow and ConstraintRow make
// those.
const std::vector<ParameterRow> & ManagerParameters()
{
  static const std::vector<ParameterRow> table = {
    Integer(
      "wait_reboot_done", -1, "minutes", "a number of minutes up to 10080 (0 or less: no pause)",
      "Minutes to wait after start-up before the clients are looked for, so that they can come "
      "up after a reboot; 0 or less: no pause.",
      INT32_MIN, 10080),
    Typed(
      "register_absent_clients", rclcpp::ParameterValue(false), "true or false",
      "true: a configured client that is not running at start-up is managed all the same (its "
      "stages fail until it appears); false: it is left out."),
    Typed(
      "configure_clients", rclcpp::ParameterValue(false), "true or false",
      "true: a client found unconfigured is configured (transition 1) in its stage, before it is "
      "activated, or in place of its deactivation; false: its stage fails until it is "
      "configured."),
    Typed(
      "presence_probe", rclcpp::ParameterValue(std::string("cli")), "\"cli\" or \"graph\"",
      "How clients are looked for at start-up: \"cli\" runs `ros2 node list` for each look, "
      "\"graph\" reads the manager's own view of the ROS graph once discovery has settled."),
    Typed(
      "client_nodes", rclcpp::ParameterValue(Names{}), "a list of node names, e.g. [camera, lidar]",
      "Names of the lifecycle nodes to manage, relative to the manager's namespace or absolute."),
    Typed(
      "constraint_node_list", rclcpp::ParameterValue(Names{}),
      "a list of client names, e.g. [planner]",
      "Clients that have a constraint list \"constraint.<client>\"."),
    Integer(
      "resync_time", std::nullopt, "seconds", "a number of seconds from 1 to 2147483647",
      "Seconds between retries of a failed wake-up or sleep (and until the first wake-up after "
      "start-up).",
      1, INT_MAX),
    Integer(
      "wait_async_done", std::nullopt, "seconds", "a number of seconds from 1 to 2147483647",
      "Seconds a stage may take for all its clients to reach their target state.", 1, INT_MAX),
    Integer(
      "diagnostics_period", 1, "seconds", "0 (off) or a number of seconds",
      "Seconds between diagnoses published on /diagnostics; 0: none.", 0, INT_MAX),
    Integer(
      "supervise_period", 0, "seconds", "0 (off) or a number of seconds",
      "Seconds between supervision rounds that bring drifted clients back; 0: off.", 0, INT_MAX),
  };
  return table;
}

// Throws for a name that is not in the table, so a mistyped name in the calling code shows up at
// once instead of yielding an empty row.
const ParameterRow & ManagerParameter(const std::string & name)
{
  for (const auto & row : ManagerParameters()) {
    if (row.name == name) {
      return row;
    }
  }
  throw std::out_of_range("no manager parameter " + name);
}

ParameterRow AllowFailRow(const std::string & client)
{
  return Typed(
    client + kAllowFailSuffix, rclcpp::ParameterValue(false), "true or false",
    "true: " + client + " may fail to reach its target state without failing its stage.");
}

// The empty default means that a client in constraint_node_list without a list of its own waits
// for nobody and causes no error.
ParameterRow ConstraintRow(const std::string & client)
{
  return Typed(
    kConstraintPrefix + client, rclcpp::ParameterValue(Names{}),
    "a list of client names, e.g. [camera, lidar]",
    "Clients that must be awake before " + client + " wakes, and that go to sleep only after it.");
}

rcl_interfaces::msg::ParameterDescriptor Descriptor(const ParameterRow & row)
{
  rcl_interfaces::msg::ParameterDescriptor descriptor;
  descriptor.name = row.name;
  descriptor.type = row.type;
  descriptor.description = row.description + kReadOnly;
  descriptor.read_only = true;
  if (row.ranged) {
    rcl_interfaces::msg::IntegerRange range;
    range.from_value = row.from;
    range.to_value = row.to;
    // A step of 0 allows every integer between the two limits.
    range.step = 0;
    descriptor.integer_range.push_back(range);
  }
  return descriptor;
}

// Returns the fault as a phrase that completes "lists "name", ...", or an empty string for a
// usable name. Callers therefore test for empty to mean valid.
std::string NodeNameFault(const std::string & name)
{
  if (name.empty()) {
    return "an empty name";
  }
  // Despite its name, this is the text returned for an invalid name; it states the rules for a
  // valid one.
  const std::string valid =
    "which is not a node name: use letters, digits and underscores, "
    "namespaces separated by /, not starting with a digit";
  // One leading slash marks an absolute name and is skipped. A lone "/" then has nothing left and
  // is refused.
  size_t start = name.front() == '/' ? 1 : 0;
  if (start == name.size()) {
    return valid;
  }
  // The comparison includes the end so that a trailing slash is caught: for "camera/" the second
  // round starts at 7, the size, and finds an empty token. Without a trailing slash, start ends
  // one past the size and the loop stops.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) {
      end = name.size();
    }
    const std::string token = name.substr(start, end - start);
    if (token.empty() || std::isdigit(static_cast<unsigned char>(token.front()))) {
      return valid;
    }
    // The cast to unsigned char is required because the cctype functions are undefined for
    // negative char values.
    for (const char c : token) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
        return valid;
      }
    }
    start = end + 1;
  }
  return "";
}

// Reads and checks everything in one pass. The returned configuration is filled in even when there
// are errors, with defaults or placeholders for the faulty values, so the caller must look at the
// errors before using it.
ConfigurationCheck CheckParameters(
  const std::map<std::string, rclcpp::ParameterValue> & given, const std::string & node_namespace)
{
  ConfigurationCheck check;
  Configuration & c = check.configuration;
  Reader reader(given, check);
  // The explicit return type keeps the reference to the table's row; a deduced one would copy the
  // row at each use.
  const auto row = [](const char * name) -> const ParameterRow & { return ManagerParameter(name); };
  c.wait_reboot_done = reader.Get<int64_t>(row("wait_reboot_done"), -1);
  c.register_absent_clients = reader.Get<bool>(row("register_absent_clients"), false);
  c.configure_clients = reader.Get<bool>(row("configure_clients"), false);
  c.presence_probe = reader.Get<std::string>(row("presence_probe"), "cli");
  // The table can check only type and range, so the choice between the two words is made here. The
  // refused text stays in the configuration beside the error.
  if (c.presence_probe != "cli" && c.presence_probe != "graph") {
    reader.Error(
      "parameter \"presence_probe\" must be " + row("presence_probe").expected + ", but it is " +
      Quoted(c.presence_probe));
  }
  // If this value has the wrong type it reads as an empty list, so the checks below then also warn
  // about keys and constraints of clients that the user did mean to list.
  c.client_nodes = reader.Get<Names>(row("client_nodes"), {});
  CheckNames(reader, "client_nodes", c.client_nodes, node_namespace);
  for (const auto & name : c.client_nodes) {
    c.allow_fail[name] = reader.Get<bool>(AllowFailRow(name), false);
  }
  c.constraint_node_list = reader.Get<Names>(row("constraint_node_list"), {});
  CheckNames(reader, "constraint_node_list", c.constraint_node_list, node_namespace);
  const auto configured = [&c](const std::string & name) {
    return std::find(c.client_nodes.begin(), c.client_nodes.end(), name) != c.client_nodes.end();
  };
  for (const auto & name : c.constraint_node_list) {
    if (!configured(name)) {
      reader.Warn(
        "constraint_node_list names " + Quoted(name) + ", which is not in client_nodes" +
        DidYouMean(name, c.client_nodes) + ": its constraint list is not read");
      continue;
    }
    const Names list = reader.Get<Names>(ConstraintRow(name), {});
    // The list is kept whole, including names that are not configured, which are warned about
    // below and skipped by CheckCycle.
    c.constraints[name] = list;
    for (const auto & before : list) {
      if (!configured(before)) {
        reader.Warn(
          "constraint." + name + " names " + Quoted(before) + ", which is not in client_nodes" +
          DidYouMean(before, c.client_nodes) + ": " + name + " does not wait for it");
      }
    }
  }
  // The next two have no default in the table, so 0, which is outside their range, can only appear
  // together with an error.
  c.resync_time = reader.Get<int64_t>(row("resync_time"), 0);
  c.wait_async_done = reader.Get<int64_t>(row("wait_async_done"), 0);
  c.diagnostics_period = reader.Get<int64_t>(row("diagnostics_period"), 1);
  c.supervise_period = reader.Get<int64_t>(row("supervise_period"), 0);
  CheckCycle(reader, c);
  CheckUnknownKeys(reader, given, c);
  return check;
}

}  // namespace sleep_manage
