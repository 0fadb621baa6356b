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

#include "sleep_manager/plan_check.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/parameter_map.hpp"
#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace sleep_manage
{

namespace
{

using Names = std::vector<std::string>;

// The section name as rcl stores it, and as a pattern of rclcpp's: "/*" one name, "/**" any.
std::string SectionName(const std::string & key) { return key.front() == '/' ? key : "/" + key; }

bool SectionMatches(const std::string & section, const std::string & fully_qualified_name)
{
  std::string pattern;
  for (size_t i = 0; i < section.size(); ++i) {
    if (section.compare(i, 2, "/*") == 0) {
      pattern += "(/\\w+)";
      ++i;
    } else {
      pattern += section[i];
    }
  }
  // The other characters are copied unescaped, so a section such as "/a(" gives a malformed
  // expression. It then counts as a section for some other node, and the check goes on.
  try {
    return std::regex_match(fully_qualified_name, std::regex(pattern));
  } catch (const std::regex_error &) {
    return false;
  }
}

// Makes a quoted dot string; a quote or backslash within the text gets a backslash in front, so
// that it does not end the string early.
std::string DotString(const std::string & text)
{
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + "\"";
}

void Emit(PlanCheck & check, LogLine::Level level, const std::string & text)
{
  check.lines.push_back({level, text});
}

// One direction's cluster: the stages as ranks, the constraints in the order that direction
// walks them, what start-up left out in grey.
void DotCluster(
  std::ostringstream & out, const PlanCheck & check, Way way, const std::string & node_namespace)
{
  const bool wake = way == Way::kWakeUp;
  const std::string prefix = wake ? "wake-up:" : "sleep:";
  // Node ids are shared by the whole digraph. The prefix gives each client one node per direction,
  // "sleep:a" and "wake-up:a"; without it the two clusters would fight over the same nodes.
  const auto id = [&prefix](const std::string & name) { return DotString(prefix + name); };
  // Graphviz draws a box with a label around a subgraph only if its name starts with "cluster".
  out << "  subgraph " << (wake ? "cluster_wake_up" : "cluster_sleep") << " {\n";
  out << "    label=" << DotString(wake ? "wake-up stages" : "sleep stages") << ";\n";

  // Prerequisites that are not in client_nodes are added as well, so that an edge to them ends at
  // a node with a label and a grey style, not at a bare node showing its prefixed id.
  Names names = check.configuration.client_nodes;
  for (const auto & entry : check.configuration.constraints) {
    for (const auto & before : entry.second) {
      if (std::find(names.begin(), names.end(), before) == names.end()) {
        names.push_back(before);
      }
    }
  }
  for (const auto & name : names) {
    const bool registered = check.registry.Registered(name);
    const auto allow_fail = check.configuration.allow_fail.find(name);
    const bool may_fail = allow_fail != check.configuration.allow_fail.end() && allow_fail->second;
    std::string label = PlanName(name, node_namespace);
    std::string attributes;
    if (!registered) {
      // The backslash and n go to dot as they are, as its own line break. That is why the label is
      // put in quotes by hand below: DotString would double the backslash.
      label += "\\n(not managed)";
      attributes = ", class=\"dropped\", color=gray, fontcolor=gray, style=\"rounded,dashed\"";
    } else if (may_fail) {
      label += "\\n(allow_fail)";
      attributes = ", class=\"allow_fail\", peripheries=2";
    }
    out << "    " << id(name) << " [label=\"" << label << "\"" << attributes << "];\n";
  }

  // The stages hold indices into check.records, which RegistryRecords keeps in the order of
  // registry.clients. Clients that were dropped have no index and so appear in no rank.
  const auto stages = check.graph.Plan(way);
  for (size_t i = 0; i < stages.size(); ++i) {
    out << "    { rank=same;";
    for (const int index : stages[i]) {
      out << " " << id(check.records[index]->name) << ";";
    }
    out << " }  // stage " << i + 1 << "\n";
  }

  // The constraints that survived start-up, as names: first the client that waits, then its
  // prerequisite. The edges below are looked up here in that same order, whichever way they are
  // drawn.
  std::set<std::pair<std::string, std::string>> held;
  for (const auto & constraint : check.registry.constraints) {
    held.emplace(
      check.registry.clients[constraint.first].name,
      check.registry.clients[constraint.second].name);
  }
  std::set<std::pair<std::string, std::string>> drawn;
  // Walks the configuration and not the registry, since the registry no longer has the constraints
  // that were dropped, and those are to be drawn too.
  for (const auto & name : check.configuration.constraint_node_list) {
    const auto list = check.configuration.constraints.find(name);
    if (list == check.configuration.constraints.end()) {
      continue;
    }
    for (const auto & before : list->second) {
      // A pair that is configured twice gives a single edge.
      if (!drawn.emplace(name, before).second) {
        continue;
      }
      // An edge leads from who goes first to who follows.
      const std::string from = wake ? before : name;
      // With b waiting for a, wake-up draws a -> b and sleep draws b -> a.
      const std::string to = wake ? name : before;
      out << "    " << id(from) << " -> " << id(to);
      if (held.count({name, before}) == 0) {
        out << " [class=\"dropped\", color=gray, style=dashed]";
      }
      out << ";\n";
    }
  }
  out << "  }\n";
}

}  // namespace

// Merges the sections that apply to the node into one map, a later section overriding an earlier
// one. Errors from reading the file leave as exceptions, which CheckPlan turns into a fatal line.
std::map<std::string, rclcpp::ParameterValue> FileParameters(
  const std::string & path, const std::string & fully_qualified_name)
{
  const rclcpp::ParameterMap map = rclcpp::parameter_map_from_yaml_file(path);
  // The map has no order; rcl applies the sections in the order the file first names them.
  Names sections;
  for (const auto & key : TopLevelKeys(path)) {
    const std::string section = SectionName(key);
    // "a" and "/a" both become "/a"; the first mention fixes the place. A key that the map does
    // not hold is left out, because map.at below would throw on it.
    if (
      map.count(section) > 0 &&
      std::find(sections.begin(), sections.end(), section) == sections.end()) {
      sections.push_back(section);
    }
  }
  Names rest;
  for (const auto & entry : map) {
    if (std::find(sections.begin(), sections.end(), entry.first) == sections.end()) {
      rest.push_back(entry.first);
    }
  }
  // Sections that the key scan did not yield come last, sorted, so that the result does not depend
  // on the hash order of the map.
  std::sort(rest.begin(), rest.end());
  sections.insert(sections.end(), rest.begin(), rest.end());

  std::map<std::string, rclcpp::ParameterValue> given;
  for (const auto & section : sections) {
    if (!SectionMatches(section, fully_qualified_name)) {
      continue;
    }
    for (const auto & parameter : map.at(section)) {
      given[parameter.get_name()] = parameter.get_parameter_value();
    }
  }
  return given;
}

// Keeps the lines whose first character after blanks is a slash, so notices mixed into the output
// of a tool fall away. From "  /talker\r" start is 2 and end is 8, which gives the 7 characters
// "/talker".
Names ParseListing(const std::string & text)
{
  Names names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    const size_t end = line.find_last_not_of(" \t\r");
    if (start != std::string::npos && line[start] == '/') {
      names.push_back(line.substr(start, end - start + 1));
    }
  }
  return names;
}

// Goes through the start-up steps on a file: read, check, build the registry, plan the stages. The
// exit status is 1 if the manager could not start, 2 if it could but something was reported, and 0
// otherwise. With status 1 the function returns before it fills the configuration, registry,
// records and graph.
PlanCheck CheckPlan(const PlanCheckRequest & request)
{
  PlanCheck check;
  const std::string full = ResolveNodeName(request.node_name, request.node_namespace);
  std::map<std::string, rclcpp::ParameterValue> given;
  try {
    given = FileParameters(request.params_file, full);
  } catch (const std::exception & e) {
    std::string what = e.what();
    // As the manager's main says it: the client library names no parameter here.
    if (what.find("No parameter value set") != std::string::npos) {
      const std::string hint = EmptyListHint({"--params-file", request.params_file});
      Emit(
        check, LogLine::Level::kFatal,
        "cannot start: " + what + (hint.empty() ? "" : " (" + hint + ")"));
    } else {
      Emit(
        check, LogLine::Level::kFatal,
        "cannot read the parameter file " + request.params_file + ": " + what);
    }
    check.exit_status = 1;
    return check;
  }

  const ConfigurationCheck checked = CheckParameters(given, request.node_namespace);
  for (const auto & warning : checked.warnings) {
    Emit(check, LogLine::Level::kWarn, warning);
  }
  if (!checked.errors.empty()) {
    // Starts at 1 because StartupErrorText puts the first error in the fatal line. The others must
    // be emitted before it, as its text calls them "logged above".
    for (size_t i = 1; i < checked.errors.size(); ++i) {
      Emit(check, LogLine::Level::kError, checked.errors[i]);
    }
    const std::string hint = checked.required_missing ? MisnamedSectionHint(
                                                          {request.params_file}, request.node_name,
                                                          request.node_namespace, "sleep_manager")
                                                      : "";
    Emit(check, LogLine::Level::kFatal, "cannot start: " + StartupErrorText(checked, hint));
    check.exit_status = 1;
    return check;
  }
  check.configuration = checked.configuration;

  const Names listing = request.listing ? *request.listing : Names{};
  const auto running = NodeSet(listing);
  const PresenceCheck present = [&](const std::string & name) {
    // Without a listing every client counts as running, so the plan is the one for a complete
    // system.
    return !request.listing || IsListed(running, name, request.node_namespace);
  };
  check.registry = BuildRegistry(
    check.configuration, check.configuration.register_absent_clients, present,
    [&check](const LogLine & line) {
      // The progress messages of BuildRegistry are left out; only its warnings and worse matter
      // for the verdict.
      if (line.level != LogLine::Level::kInfo) {
        check.lines.push_back(line);
      }
    });
  check.records = RegistryRecords(check.registry);
  check.graph = ConstraintGraph(check.records);
  for (const auto & line :
       DroppedLines(check.configuration, check.registry, listing, request.node_namespace)) {
    check.lines.push_back(line);
  }
  // Must be taken before the stage plans are added: they go into the same list, and any line in it
  // would otherwise count as a warning.
  const bool warned = !check.lines.empty();
  for (const auto & line : StagePlanLines(check.records, check.graph, request.node_namespace)) {
    Emit(check, LogLine::Level::kInfo, line);
  }
  check.exit_status = warned ? 2 : 0;
  return check;
}

// Draws from the configuration, registry, records and graph of the check, which CheckPlan sets
// only once the parameters have passed.
std::string PlanDot(const PlanCheck & check, const std::string & node_namespace)
{
  std::ostringstream out;
  out << "// Generated by check_plan: both stage plans of a sleep_manager parameter file.\n";
  out << "digraph sleep_manager_plan {\n";
  out << "  rankdir=LR;\n";
  out << "  node [shape=box, style=rounded, fontname=\"sans-serif\"];\n";
  out << "  graph [fontname=\"sans-serif\"];\n";
  // dot stacks the later cluster above the earlier one: the wake-up plan reads first.
  DotCluster(out, check, Way::kSleep, node_namespace);
  DotCluster(out, check, Way::kWakeUp, node_namespace);
  out << "}\n";
  return out.str();
}

std::string PlainLine(const LogLine & line)
{
  // There is no default case, so a compiler that checks switches over enums can point out a level
  // added later. Such a value would come out below without a tag.
  switch (line.level) {
    case LogLine::Level::kInfo:
      return "[INFO] " + line.text;
    case LogLine::Level::kWarn:
      return "[WARN] " + line.text;
    case LogLine::Level::kError:
      return "[ERROR] " + line.text;
    case LogLine::Level::kFatal:
      return "[FATAL] " + line.text;
  }
  return line.text;
}

}  // namespace sleep_manage
