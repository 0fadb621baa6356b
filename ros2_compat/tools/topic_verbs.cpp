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

#include <cstdio>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "daemon.hpp"
#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "rcl_interfaces/msg/log.hpp"
#include "rclcpp/subscription.hpp"
#include "verbs.hpp"

namespace ros2cli
{

namespace
{

// ros2topic's default --truncate-length.
constexpr size_t kTruncateLength = 128;

/// A message as rosidl_runtime_py hands it to PyYAML: scalars (already emitted), mappings and
/// lists, in field order.
struct Yaml
{
  // Tells which one of the three members below holds the value; the emitters look at that one and
  // ignore the others.
  enum class Kind
  {
    Scalar,
    Map,
    List
  };
  Kind kind = Kind::Scalar;
  // Finished YAML text, quotes and escapes included. The emitters copy it out as it stands, so raw
  // text has to pass through yaml_string() first.
  std::string scalar;
  // A vector rather than a std::map, because the order of insertion is the order of printing; a
  // std::map would sort the fields by key.
  std::vector<std::pair<std::string, Yaml>> map;
  std::vector<Yaml> list;
};

Yaml scalar(std::string text)
{
  Yaml y;
  y.scalar = std::move(text);
  return y;
}

// Just these two overloads, so a narrower integer is ambiguous between them: callers cast to
// uint64_t or int64_t, which also keeps a uint8_t from being taken for a character.
Yaml number(uint64_t value) { return scalar(std::to_string(value)); }
Yaml number(int64_t value) { return scalar(std::to_string(value)); }

// Newline counts as printable here, so yaml_string() tests for it separately. Tab, the other
// control bytes, DEL and all bytes from 0x80 up do not count.
bool is_printable(unsigned char c) { return c == '\n' || (c >= 0x20 && c <= 0x7E); }

// What PyYAML's resolver would read back as something other than a string.
bool resolves_implicitly(const std::string & s)
{
  // Static, so the costly compilation of the pattern happens once, on the first call.
  static const std::regex implicit(
    "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
    "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
    "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
    "|[-+]?([0-9][0-9_]*)\\.[0-9_]*([eE][-+][0-9]+)?|\\.[0-9_]+([eE][-+][0-9]+)?"
    "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
    "|~|null|Null|NULL|<<|="
    "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?([Tt]|[ \\t]+)?.*"
    "|[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]");
  // regex_match needs the whole string to fit: "on" and "12" match and get quoted, while "only"
  // and "12 V" stay plain.
  return std::regex_match(s, implicit);
}

// The one style that can carry control bytes. Those with a short YAML escape use it, the rest
// become two hex digits: 0x01 gives \x01.
std::string double_quoted(const std::string & s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (is_printable(c)) {
          out += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof(hex), "\\x%02X", c);
          out += hex;
        }
    }
  }
  return out + "\"";
}

/// A string scalar in the style PyYAML's emitter picks for block context (plain, 'single' or
/// "double" quoted), for the printable-ASCII texts these messages carry.
std::string yaml_string(std::string s)
{
  // The cut comes before any quoting, so the dots end up inside the quotes and no escape sequence
  // is split. A text of 128 bytes stays whole; one of 129 becomes its first 128 bytes plus "...",
  // 131 in all.
  if (s.size() > kTruncateLength) {
    s = s.substr(0, kTruncateLength) + "...";
  }
  // Plain style would leave nothing after the key, which YAML reads as null. Returning here also
  // keeps front() and back() below valid.
  if (s.empty()) {
    return "''";
  }
  bool special = false;
  bool block_indicators = false;
  bool multiline = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The end of the text counts as a space, since a line break follows it in the output: "a:"
    // needs quotes, "a:b" does not.
    const bool followed_by_space = i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\n';
    if (!is_printable(c)) {
      special = true;
    }
    if (c == '\n') {
      multiline = true;
    }
    // Some characters only matter at the start, where they would open a list, a quoted text, an
    // alias, a tag or the like. "-x" stays plain but a lone "-" is quoted.
    if (i == 0) {
      if (std::string("#,[]{}&*!|>'\"%@`").find(static_cast<char>(c)) != std::string::npos) {
        block_indicators = true;
      }
      if ((c == '?' || c == ':' || c == '-') && followed_by_space) {
        block_indicators = true;
      }
    } else {
      if (c == ':' && followed_by_space) {
        block_indicators = true;
      }
      // A '#' starts a comment only after a space: "a#b" stays plain, "a #b" is quoted. The index
      // is safe because i is at least 1 in this branch.
      if (c == '#' && s[i - 1] == ' ') {
        block_indicators = true;
      }
    }
  }
  // At the start of a line these mark the beginning or end of a YAML document.
  if (s.rfind("---", 0) == 0 || s.rfind("...", 0) == 0) {
    block_indicators = true;
  }
  const bool edge_space = s.front() == ' ' || s.back() == ' ';
  // Checked before the other styles, because neither plain nor single-quoted text can hold an
  // escape.
  if (special || multiline) {
    return double_quoted(s);
  }
  if (!block_indicators && !edge_space && !resolves_implicitly(s)) {
    return s;
  }
  // Inside single quotes the only escape is a doubled quote: "it's #1" becomes 'it''s #1'.
  std::string out = "'";
  for (char c : s) {
    out += c == '\'' ? std::string("''") : std::string(1, c);
  }
  return out + "'";
}

// A byte field reaches PyYAML as a one-character str.
Yaml byte_field(uint8_t value)
{
  // A level of 0 is thus a string holding one NUL byte, which yaml_string() prints as "\0"; a
  // level of 2 prints as "\x02".
  return scalar(yaml_string(std::string(1, static_cast<char>(value))));
}

// Declared ahead because emit_map() and emit() call each other for nested values.
void emit(const Yaml & node, size_t indent, std::string & out);

// `first` is the prefix of the first key and `indent` that of the later ones. They differ for a
// map inside a list: at list indent 0 the first key follows "- " and the others get two spaces, so
// all keys line up.
void emit_map(const Yaml & node, size_t indent, std::string & out, const std::string & first)
{
  bool is_first = true;
  for (const auto & [key, value] : node.map) {
    out += is_first ? first : std::string(indent, ' ');
    is_first = false;
    out += key + ":";
    if (value.kind == Yaml::Kind::Scalar) {
      out += " " + value.scalar + "\n";
    } else if (value.kind == Yaml::Kind::Map) {
      out += "\n";
      emit_map(value, indent + 2, out, std::string(indent + 2, ' '));
    } else if (value.list.empty()) {
      // An empty list needs the explicit brackets; a bare "key:" would read back as null.
      out += " []\n";
    } else {
      out += "\n";
      emit(value, indent, out);  // PyYAML indents no sequence inside a mapping
    }
  }
}

// Writes the items of a list. The converters below build lists of maps and scalars only, and those
// are the two kinds handled here.
void emit(const Yaml & node, size_t indent, std::string & out)
{
  for (const auto & item : node.list) {
    const std::string dash = std::string(indent, ' ') + "- ";
    if (item.kind == Yaml::Kind::Map && !item.map.empty()) {
      emit_map(item, indent + 2, out, dash);
    } else if (item.kind == Yaml::Kind::Scalar) {
      out += dash + item.scalar + "\n";
    }
  }
}

template <typename T, typename F>
Yaml list_of(const std::vector<T> & items, F && convert)
{
  Yaml y;
  y.kind = Yaml::Kind::List;
  for (size_t i = 0; i < items.size() && i < kTruncateLength; ++i) {
    y.list.push_back(convert(items[i]));
  }
  // 129 items give 128 converted ones and a closing '...', which is quoted because yaml_string()
  // sees a document end marker.
  if (items.size() > kTruncateLength) {
    y.list.push_back(scalar(yaml_string("...")));
  }
  return y;
}

Yaml map_of(std::vector<std::pair<std::string, Yaml>> entries)
{
  Yaml y;
  y.kind = Yaml::Kind::Map;
  y.map = std::move(entries);
  return y;
}

// A template because transitions and states are separate message types that share the fields id
// and label.
template <typename StateT>
Yaml id_label(const StateT & s)
{
  return map_of(
    {{"id", number(static_cast<uint64_t>(s.id))}, {"label", scalar(yaml_string(s.label))}});
}

// The to_yaml() overloads list the fields in the order they are printed. They have to stand above
// echo(): the message types live in other namespaces, so the template would not find an overload
// declared after it.
Yaml to_yaml(const lifecycle_msgs::msg::TransitionEvent & e)
{
  return map_of({
    {"timestamp", number(e.timestamp)},
    {"transition", id_label(e.transition)},
    {"start_state", id_label(e.start_state)},
    {"goal_state", id_label(e.goal_state)},
  });
}

Yaml to_yaml(const diagnostic_msgs::msg::DiagnosticArray & a)
{
  const Yaml header = map_of({
    {"stamp", map_of(
                {{"sec", number(static_cast<int64_t>(a.header.stamp.sec))},
                 {"nanosec", number(static_cast<uint64_t>(a.header.stamp.nanosec))}})},
    {"frame_id", scalar(yaml_string(a.header.frame_id))},
  });
  return map_of({
    {"header", header},
    {"status", list_of(
                 a.status,
                 [](const diagnostic_msgs::msg::DiagnosticStatus & s) {
                   return map_of({
                     {"level", byte_field(s.level)},
                     {"name", scalar(yaml_string(s.name))},
                     {"message", scalar(yaml_string(s.message))},
                     {"hardware_id", scalar(yaml_string(s.hardware_id))},
                     {"values", list_of(
                                  s.values,
                                  [](const diagnostic_msgs::msg::KeyValue & kv) {
                                    return map_of(
                                      {{"key", scalar(yaml_string(kv.key))},
                                       {"value", scalar(yaml_string(kv.value))}});
                                  })},
                   });
                 })},
  });
}

Yaml to_yaml(const rcl_interfaces::msg::Log & l)
{
  return map_of({
    {"stamp", map_of(
                {{"sec", number(static_cast<int64_t>(l.stamp.sec))},
                 {"nanosec", number(static_cast<uint64_t>(l.stamp.nanosec))}})},
    {"level", number(static_cast<uint64_t>(l.level))},
    {"name", scalar(yaml_string(l.name))},
    {"msg", scalar(yaml_string(l.msg))},
    {"file", scalar(yaml_string(l.file))},
    {"function", scalar(yaml_string(l.function))},
    {"line", number(static_cast<uint64_t>(l.line))},
  });
}

template <typename MessageT>
ExitCode echo(
  Session & session, const std::string & topic, bool once,
  const rclcpp::QoS & qos = rclcpp::QoS(10))
{
  auto done = std::make_shared<std::promise<void>>();
  // Without `once` the promise stays unfulfilled, so the spin below ends only when the context
  // shuts down.
  std::shared_future<void> finished = done->get_future().share();
  bool printed = false;
  // The node keeps only a weak reference, so this local is what keeps the subscription alive. It
  // is declared after `printed`, and so is destroyed before the flag its callback refers to.
  auto subscription = session.node()->create_subscription<MessageT>(
    topic, qos, [&printed, done, once](const std::shared_ptr<MessageT> message) {
      // Drops a message that is delivered after the first one; a second set_value() on the same
      // promise would throw.
      if (once && printed) {
        return;
      }
      std::string text;
      emit_map(to_yaml(*message), 0, text, "");
      text += "---\n";
      std::fputs(text.c_str(), stdout);
      // Makes each message appear at once even when stdout is a pipe or a file, where it is fully
      // buffered.
      std::fflush(stdout);
      if (once) {
        printed = true;
        done->set_value();
      }
    });
  // Until the first message with --once, else until a signal (main maps SIGINT to 2).
  session.spin_until_complete(finished);
  return 0;
}

// Makes a relative name absolute in the root namespace, "chatter" becoming "/chatter", so that it
// can match the keys of the discovered topics. Empty and absolute names pass through unchanged.
std::string expand_topic_name(const std::string & name)
{
  if (name.empty() || name[0] == '/') {
    return name;
  }
  if (name[0] == '~') {
    return "/" + name.substr(name.size() > 1 && name[1] == '/' ? 2 : 1);
  }
  return "/" + name;
}

}  // namespace

ExitCode topic_list(const Arguments & args, bool include_hidden_topics)
{
  const auto topics = list_graph(args, true).topics;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto & [name, types] : topics) {
    // Filtering comes before counting, so the count agrees with the lines a plain listing would
    // print. One component with a leading underscore is enough to hide a topic, as in "/a/_b".
    if (!include_hidden_topics && is_hidden_name(name)) {
      continue;
    }
    std::string joined;
    for (const auto & type : types) {
      joined += (joined.empty() ? "" : ", ") + type;
    }
    lines.emplace_back(name, joined);
  }
  if (args.flag("count_topics")) {
    std::printf("%zu\n", lines.size());
    return 0;
  }
  for (const auto & [name, types] : lines) {
    if (args.flag("show_types")) {
      std::printf("%s [%s]\n", name.c_str(), types.c_str());
    } else {
      std::printf("%s\n", name.c_str());
    }
  }
  return 0;
}

ExitCode topic_echo(const Arguments & args)
{
  const std::string topic = expand_topic_name(args.get("topic_name"));
  std::string type = args.get("message_type");
  Session session;
  // A type given by the caller saves the discovery. Otherwise the graph has to name exactly one; a
  // signal during the search leaves through Interrupted.
  if (type.empty()) {
    const auto topics = session.discover(spin_time_from(args.get("spin_time")), true).topics();
    auto it = topics.find(topic);
    if (it == topics.end()) {
      // Goes to stdout, and fail() flushes that before it writes to stderr, so the warning comes
      // out ahead of the error.
      std::printf("WARNING: topic [%s] does not appear to be published yet\n", topic.c_str());
      return fail("Could not determine the type for the passed topic");
    }
    if (it->second.size() > 1) {
      std::string joined;
      for (const auto & t : it->second) {
        joined += (joined.empty() ? "" : ", ") + t;
      }
      return fail(
        "Cannot echo topic '" + args.get("topic_name") + "', as it contains more than one type: [" +
        joined + "]");
    }
    type = *it->second.begin();
  }
  static const std::regex type_form("[A-Za-z][A-Za-z0-9_]*/msg/[A-Z][A-Za-z0-9]*");
  // Tests the form only: "std_msgs/String" fails here, while "std_msgs/msg/String" passes and ends
  // at the last failure below.
  if (!std::regex_match(type, type_form)) {
    return fail("The passed message type is invalid");
  }
  // echo() needs the message type at compile time, hence one branch per type. A further type takes
  // its include, a to_yaml() overload and a branch here.
  if (type == "lifecycle_msgs/msg/TransitionEvent") {
    return echo<lifecycle_msgs::msg::TransitionEvent>(session, topic, args.flag("once"));
  }
  if (type == "diagnostic_msgs/msg/DiagnosticArray") {
    return echo<diagnostic_msgs::msg::DiagnosticArray>(session, topic, args.flag("once"));
  }
  if (type == "rcl_interfaces/msg/Log") {
    // The real verb matches the durability of the publishers: every /rosout writer keeps its
    // recent lines for late readers.
    return echo<rcl_interfaces::msg::Log>(
      session, topic, args.flag("once"), rclcpp::QoS(10).reliable().transient_local());
  }
  return fail(
    "ros2 topic echo: type '" + type + "' is not part of the ros2 substitute of this workspace");
}

}  // namespace ros2cli
