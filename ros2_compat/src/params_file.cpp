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

// Params files and -p values, read the way rcl_yaml_param_parser reads them: its event-driven
// state machine, its scalar typing and its error texts, on yaml-cpp's event parser.

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/detail/arguments.hpp"

namespace rclcpp
{
namespace detail
{

RclParseError::RclParseError(const std::string & message, const char * file, int line)
: std::runtime_error(message + ", at " + file + ":" + std::to_string(line))
{
}

namespace
{

// Where rcl sets each error, so that messages read as real ones do.
constexpr char kParseC[] = "/tmp/ws/src/ros2/rcl/rcl_yaml_param_parser/src/parse.c";
constexpr char kParserC[] = "/tmp/ws/src/ros2/rcl/rcl_yaml_param_parser/src/parser.c";
constexpr int kLineOpenFile = 270;  // parser.c
constexpr int kLineNoValue = 245;
constexpr int kLineSeqBool = 296;
constexpr int kLineSeqInteger = 337;
constexpr int kLineSeqDouble = 378;
constexpr int kLineSeqString = 422;
constexpr int kLineNoKey = 560;
constexpr int kLineNoNodeNames = 581;
constexpr int kLineEventError = 769;
constexpr int kLineValueBeforeParams = 793;
constexpr int kLineValueBeforeAnyParam = 805;
constexpr int kLineSequenceKey = 822;
constexpr int kLineSequenceOutsideParams = 828;
constexpr int kLineAlias = 880;
constexpr int kLineValueEventError = 922;
constexpr int kLineValueUnknownEvent = 952;

constexpr char kParamsKey[] = "ros__parameters";

enum class ScalarKind
{
  boolean,
  integer,
  floating,
  string
};

struct TypedScalar
{
  ScalarKind kind = ScalarKind::string;
  bool bool_value = false;
  int64_t integer_value = 0;
  double double_value = 0.0;
  std::string string_value;
};

const char * kind_name(ScalarKind kind)
{
  switch (kind) {
    case ScalarKind::boolean:
      return "bool";
    case ScalarKind::integer:
      return "integer";
    case ScalarKind::floating:
      return "double";
    case ScalarKind::string:
      return "string";
  }
  return "string";
}

int sequence_error_line(ScalarKind kind)
{
  switch (kind) {
    case ScalarKind::boolean:
      return kLineSeqBool;
    case ScalarKind::integer:
      return kLineSeqInteger;
    case ScalarKind::floating:
      return kLineSeqDouble;
    case ScalarKind::string:
      return kLineSeqString;
  }
  return kLineSeqString;
}

bool is_one_of(const std::string & value, std::initializer_list<const char *> words)
{
  for (const char * word : words) {
    if (value == word) {
      return true;
    }
  }
  return false;
}

// rcl's typing: only canonical forms, checked in this order; quoted scalars are strings.
TypedScalar type_scalar(const std::string & value, bool quoted)
{
  TypedScalar typed;
  typed.string_value = value;
  if (quoted || value.empty()) {
    return typed;
  }
  if (is_one_of(value, {"Y", "y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"})) {
    typed.kind = ScalarKind::boolean;
    typed.bool_value = true;
    return typed;
  }
  if (is_one_of(
        value, {"N", "n", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"})) {
    typed.kind = ScalarKind::boolean;
    typed.bool_value = false;
    return typed;
  }

  const char * start = value.c_str();
  char * end = nullptr;
  errno = 0;
  const long long integer = std::strtoll(start, &end, 0);  // NOLINT(runtime/int)
  if (errno == 0 && end != start && *end == '\0') {
    typed.kind = ScalarKind::integer;
    typed.integer_value = static_cast<int64_t>(integer);
    return typed;
  }

  errno = 0;
  end = nullptr;
  double number = 0.0;
  if (is_one_of(
        value, {".nan", ".NaN", ".NAN", ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf",
                "-.Inf", "-.INF"})) {
    const char * letters = start;
    while (!std::isalpha(static_cast<unsigned char>(*letters))) {
      ++letters;
    }
    number = std::strtod(letters, &end);
    if (value[0] == '-') {
      number = -number;
    }
  } else {
    number = std::strtod(start, &end);
  }
  if (errno == 0 && end != start && *end == '\0') {
    typed.kind = ScalarKind::floating;
    typed.double_value = number;
    return typed;
  }
  errno = 0;
  return typed;
}

rclcpp::ParameterValue to_value(const TypedScalar & typed)
{
  switch (typed.kind) {
    case ScalarKind::boolean:
      return rclcpp::ParameterValue(typed.bool_value);
    case ScalarKind::integer:
      return rclcpp::ParameterValue(typed.integer_value);
    case ScalarKind::floating:
      return rclcpp::ParameterValue(typed.double_value);
    case ScalarKind::string:
      return rclcpp::ParameterValue(typed.string_value);
  }
  return rclcpp::ParameterValue();
}

/// The elements of one YAML sequence; all must have the type of the first.
class SequenceBuilder
{
public:
  void reset()
  {
    started_ = false;
    bools_.clear();
    integers_.clear();
    doubles_.clear();
    strings_.clear();
  }

  /// Throws RclParseError when the element's type differs from the first element's.
  void add(const TypedScalar & typed, int line)
  {
    if (!started_) {
      started_ = true;
      kind_ = typed.kind;
      bools_.clear();
      integers_.clear();
      doubles_.clear();
      strings_.clear();
    } else if (typed.kind != kind_) {
      throw RclParseError(
        std::string("Sequence should be of same type. Value type '") + kind_name(typed.kind) +
          "' do not belong at line_num " + std::to_string(line),
        kParseC, sequence_error_line(typed.kind));
    }
    switch (typed.kind) {
      case ScalarKind::boolean:
        bools_.push_back(typed.bool_value);
        break;
      case ScalarKind::integer:
        integers_.push_back(typed.integer_value);
        break;
      case ScalarKind::floating:
        doubles_.push_back(typed.double_value);
        break;
      case ScalarKind::string:
        strings_.push_back(typed.string_value);
        break;
    }
  }

  /// NOT_SET for an empty sequence: rcl stores no value then.
  rclcpp::ParameterValue value() const
  {
    if (!started_) {
      return rclcpp::ParameterValue();
    }
    switch (kind_) {
      case ScalarKind::boolean:
        return rclcpp::ParameterValue(bools_);
      case ScalarKind::integer:
        return rclcpp::ParameterValue(integers_);
      case ScalarKind::floating:
        return rclcpp::ParameterValue(doubles_);
      case ScalarKind::string:
        return rclcpp::ParameterValue(strings_);
    }
    return rclcpp::ParameterValue();
  }

  /// Reset the element type only, as rcl does at a nested sequence start.
  void restart_type() { started_ = false; }

private:
  bool started_ = false;
  ScalarKind kind_ = ScalarKind::string;
  std::vector<bool> bools_;
  std::vector<int64_t> integers_;
  std::vector<double> doubles_;
  std::vector<std::string> strings_;
};

/// Position of the node content after any anchor (&a) and tag (!t) properties.
size_t content_position(const std::string & source, const YAML::Mark & mark)
{
  size_t pos = mark.pos < 0 ? source.size() : static_cast<size_t>(mark.pos);
  while (pos < source.size() && (source[pos] == '&' || source[pos] == '!')) {
    while (pos < source.size() && !std::isspace(static_cast<unsigned char>(source[pos]))) {
      ++pos;
    }
    while (pos < source.size() && std::isspace(static_cast<unsigned char>(source[pos]))) {
      ++pos;
    }
  }
  return pos;
}

bool is_quoted(const std::string & source, const YAML::Mark & mark, const std::string & tag)
{
  if (tag != "!") {
    return false;
  }
  const size_t pos = content_position(source, mark);
  return pos < source.size() && (source[pos] == '"' || source[pos] == '\'');
}

// yaml-cpp accepts a quoted scalar that runs to the end of input; libyaml (and so rcl) does not.
bool quote_is_closed(const std::string & source, const YAML::Mark & mark)
{
  size_t pos = content_position(source, mark);
  const char quote = source[pos];
  for (++pos; pos < source.size(); ++pos) {
    if (quote == '"' && source[pos] == '\\') {
      ++pos;
    } else if (source[pos] == quote) {
      if (quote == '\'' && pos + 1 < source.size() && source[pos + 1] == '\'') {
        ++pos;
        continue;
      }
      return true;
    }
  }
  return false;
}

/// Whether a ':' follows mark on its line, as after a block mapping key.
bool colon_follows(const std::string & source, const YAML::Mark & mark)
{
  if (mark.pos < 0 || static_cast<size_t>(mark.pos) >= source.size()) {
    return false;
  }
  const size_t start = static_cast<size_t>(mark.pos);
  const size_t end_of_line = std::min(source.find('\n', start), source.size());
  return source.find(':', start) < end_of_line;
}

/// yaml-cpp reads the last element of a flow sequence cut off by the end of input as a map
/// with that key and no value ([1, 2 gives 1, {2: ~}); libyaml, and so rcl, sees the scalar.
bool is_cut_off_element(
  const std::string & source, const YAML::Mark & map_mark, const YAML::Mark & key_mark)
{
  const bool explicit_map = map_mark.pos >= 0 &&
                            static_cast<size_t>(map_mark.pos) < source.size() &&
                            source[static_cast<size_t>(map_mark.pos)] == '{';
  return !explicit_map && !colon_follows(source, key_mark);
}

/// yaml-cpp turns "~" and "null" into null events; libyaml keeps them as plain scalars.
bool null_literal(const std::string & source, const YAML::Mark & mark, std::string & text)
{
  const size_t pos = content_position(source, mark);
  for (const char * word : {"null", "Null", "NULL", "~"}) {
    const size_t length = std::strlen(word);
    if (source.compare(pos, length, word) == 0) {
      const char next = pos + length < source.size() ? source[pos + length] : '\n';
      if (
        std::isspace(static_cast<unsigned char>(next)) || next == ',' || next == ']' ||
        next == '}' || next == '#') {
        text = word;
        return true;
      }
    }
  }
  return false;
}

/// Whether a line ends with a block scalar indicator ("key: |", "- >-", "a: |2  # note").
bool opens_block_scalar(const std::string & line)
{
  std::string text = line.substr(0, line.find(" #"));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.pop_back();
  }
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '-' || text[end - 1] == '+' ||
                     std::isdigit(static_cast<unsigned char>(text[end - 1])))) {
    --end;
  }
  if (end == 0 || (text[end - 1] != '|' && text[end - 1] != '>')) {
    return false;
  }
  return end == 1 || text[end - 2] == ' ' || text[end - 2] == ':';
}

/// First line (1-based) that libyaml rejects for a tab in its indentation, 0 if none. yaml-cpp
/// accepts such lines. Lines inside block scalars may hold tabs.
int first_tab_indented_line(const std::string & source)
{
  std::istringstream lines(source);
  std::string line;
  int number = 0;
  int block_indent = -1;  // indentation of the line that opened a block scalar
  while (std::getline(lines, line)) {
    ++number;
    const size_t content = line.find_first_not_of(" \t");
    if (content == std::string::npos) {
      continue;
    }
    const int spaces = static_cast<int>(line.find_first_not_of(' '));
    if (block_indent >= 0) {
      if (spaces > block_indent) {
        continue;
      }
      block_indent = -1;
    }
    if (line.find('\t') < content) {
      return number;
    }
    if (opens_block_scalar(line)) {
      block_indent = spaces;
    }
  }
  return 0;
}

/// rcl's parse_file_events, one yaml-cpp event at a time.
class FileEvents : public YAML::EventHandler
{
public:
  FileEvents(const std::string & source, std::vector<Arguments::ParameterRule> & rules)
  : source_(source), rules_(rules), tab_line_(first_tab_indented_line(source))
  {
  }

  /// The line rcl names when the YAML parser fails: that of the last event it delivered.
  int near_line(const YAML::Mark & error_mark) const
  {
    if (last_was_end_ && error_mark.line >= 0) {
      // Block ends carry no mark here; libyaml puts them at the token that closes them.
      return error_mark.line + 1;
    }
    return last_line_;
  }

  void OnDocumentStart(const YAML::Mark & mark) override { seen(mark); }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark & mark, YAML::anchor_t) override
  {
    std::string text;
    const bool literal = null_literal(source_, mark, text);
    if (
      pending_.active && pending_.has_key && !literal &&
      is_cut_off_element(source_, pending_.mark, pending_.key_mark)) {
      const PendingMap held = pending_;
      pending_ = PendingMap{};
      seen(held.key_mark);
      scalar(held.key, held.quoted, last_line_);
      skip_map_end_ = true;
      return;
    }
    flush_pending();
    if (literal) {
      seen(mark);
      scalar(text, false, last_line_);
      return;
    }
    check_tab(mark);
    const bool in_block_map = !flow_maps_.empty() && !flow_maps_.back();
    if (
      in_block_map && !is_key_ && last_key_mark_.pos >= 0 &&
      !colon_follows(source_, last_key_mark_)) {
      // yaml-cpp takes a lone word for a block map key without value; libyaml fails before
      // delivering it.
      syntax_error(line_before_last_);
    }
    // An empty scalar belongs to the line of its key.
    last_was_end_ = false;
    scalar("", false, last_line_);
  }

  void OnAlias(const YAML::Mark & mark, YAML::anchor_t) override
  {
    flush_pending();
    seen(mark);
    fail("Will not support aliasing at line " + std::to_string(last_line_) + "\n", kLineAlias);
  }

  void OnScalar(
    const YAML::Mark & mark, const std::string & tag, YAML::anchor_t,
    const std::string & value) override
  {
    const bool quoted = is_quoted(source_, mark, tag);
    if (quoted && !quote_is_closed(source_, mark)) {
      throw RclParseError(
        "Error parsing a event near line " + std::to_string(last_line_), kParseC, kLineEventError);
    }
    if (pending_.active && !pending_.has_key) {
      pending_.has_key = true;
      pending_.key = value;
      pending_.quoted = quoted;
      pending_.key_mark = mark;
      return;
    }
    flush_pending();
    seen(mark);
    if (is_key_) {
      last_key_mark_ = mark;
    }
    scalar(value, quoted, last_line_);
  }

  void OnSequenceStart(
    const YAML::Mark & mark, const std::string &, YAML::anchor_t,
    YAML::EmitterStyle::value) override
  {
    flush_pending();
    seen(mark);
    if (is_key_) {
      fail("Sequences cannot be key at line " + std::to_string(last_line_), kLineSequenceKey);
    }
    if (level_ < kParamsLevel) {
      fail(
        "Sequences can only be values and not keys in params. Error at line " +
          std::to_string(last_line_) + "\n",
        kLineSequenceOutsideParams);
    }
    if (!is_seq_) {
      sequence_.reset();
      sequence_name_ = parameter_name_;
    } else {
      sequence_.restart_type();
    }
    is_seq_ = true;
  }

  void OnSequenceEnd() override
  {
    flush_pending();
    last_was_end_ = true;
    is_seq_ = false;
    is_key_ = true;
    const rclcpp::ParameterValue value = sequence_.value();
    if (value.get_type() != PARAMETER_NOT_SET || !has_rule(node_name_, sequence_name_)) {
      add_rule(sequence_name_, value);
    }
  }

  void OnMapStart(
    const YAML::Mark & mark, const std::string &, YAML::anchor_t,
    YAML::EmitterStyle::value style) override
  {
    flush_pending();
    if (is_seq_) {
      pending_.active = true;
      pending_.mark = mark;
      pending_.style = style;
      return;
    }
    map_start(mark, style);
  }

  void OnMapEnd() override
  {
    if (skip_map_end_) {
      skip_map_end_ = false;
      return;
    }
    flush_pending();
    map_end();
  }

private:
  static constexpr int kNodeNameLevel = 1;
  static constexpr int kParamsLevel = 2;

  // A map inside a sequence is held back until its first entry shows whether it is one (see
  // is_cut_off_element).
  struct PendingMap
  {
    bool active = false;
    YAML::Mark mark;
    YAML::EmitterStyle::value style = YAML::EmitterStyle::Default;
    bool has_key = false;
    std::string key;
    bool quoted = false;
    YAML::Mark key_mark;
  };

  void flush_pending()
  {
    if (!pending_.active) {
      return;
    }
    const PendingMap held = pending_;
    pending_ = PendingMap{};
    map_start(held.mark, held.style);
    if (held.has_key) {
      seen(held.key_mark);
      scalar(held.key, held.quoted, last_line_);
    }
  }

  void map_start(const YAML::Mark & mark, YAML::EmitterStyle::value style)
  {
    seen(mark);
    flow_maps_.push_back(style == YAML::EmitterStyle::Flow);
    ++depth_;
    is_new_map_ = true;
    is_key_ = true;
    // The map right under ros__parameters opens no parameter namespace.
    if (level_ == kParamsLevel && depth_ - (node_ns_count_ + 1) == 2) {
      is_new_map_ = false;
    }
  }

  void map_end()
  {
    last_was_end_ = true;
    if (level_ == kParamsLevel) {
      if (param_ns_count_ > 0) {
        pop_name(param_ns_, param_ns_count_, '.');
      } else {
        level_ = kNodeNameLevel;
      }
    } else if (depth_ == node_ns_count_ + 1) {
      pop_name(node_ns_, node_ns_count_, '/');
    }
    --depth_;
    if (!flow_maps_.empty()) {
      flow_maps_.pop_back();
    }
  }

  [[noreturn]] void fail(const std::string & message, int parse_c_line) const
  {
    throw RclParseError(message, kParseC, parse_c_line);
  }

  /// libyaml stops at a tab-indented line before delivering anything from it.
  void check_tab(const YAML::Mark & mark) const
  {
    if (tab_line_ > 0 && mark.line + 1 >= tab_line_) {
      syntax_error(last_line_);
    }
  }

  void seen(const YAML::Mark & mark)
  {
    check_tab(mark);
    if (mark.line >= 0) {
      line_before_last_ = last_line_;
      last_line_ = mark.line + 1;
    }
    last_was_end_ = false;
  }

  [[noreturn]] static void syntax_error(int near_line)
  {
    throw RclParseError(
      "Error parsing a event near line " + std::to_string(near_line), kParseC, kLineEventError);
  }

  static void push_name(std::string & ns, int & count, const std::string & name, char separator)
  {
    ns = count == 0 ? name : ns + separator + name;
    ++count;
  }

  static void pop_name(std::string & ns, int & count, char separator)
  {
    if (count <= 0) {
      return;
    }
    if (count == 1) {
      ns.clear();
    } else {
      const size_t last = ns.rfind(separator);
      if (last != std::string::npos) {
        ns.resize(last);
      }
    }
    --count;
  }

  void scalar(const std::string & value, bool quoted, int line)
  {
    if (is_key_) {
      key(value, line);
      is_key_ = false;
      return;
    }
    if (level_ < kParamsLevel) {
      fail(
        std::string("Cannot have a value before ") + kParamsKey + " at line " +
          std::to_string(line),
        kLineValueBeforeParams);
    }
    if (nodes_with_params_.count(node_name_) == 0) {
      fail(
        std::string("Cannot have a value before ") + kParamsKey + " at line " +
          std::to_string(line),
        kLineValueBeforeAnyParam);
    }
    if (!quoted && value.empty()) {
      fail("No value at line " + std::to_string(line), kLineNoValue);
    }
    const TypedScalar typed = type_scalar(value, quoted);
    if (is_seq_) {
      sequence_.add(typed, line);
    } else {
      add_rule(parameter_name_, to_value(typed));
      is_key_ = true;
    }
  }

  void key(const std::string & value, int line)
  {
    if (value.empty()) {
      fail("No key at line " + std::to_string(line), kLineNoKey);
    }
    if (level_ == kNodeNameLevel) {
      // rcl compares only the first strlen("ros__parameters") characters.
      if (value.compare(0, std::strlen(kParamsKey), kParamsKey) != 0) {
        push_name(node_ns_, node_ns_count_, value, '/');
        return;
      }
      if (node_ns_count_ == 0) {
        fail(
          std::string("There are no node names before ") + kParamsKey + " at line " +
            std::to_string(line),
          kLineNoNodeNames);
      }
      node_name_ = node_ns_;
      pop_name(node_ns_, node_ns_count_, '/');
      level_ = kParamsLevel;
      return;
    }
    if (is_new_map_) {
      // A nested map: the previous key becomes the namespace of the keys inside it.
      param_ns_ = parameter_name_;
      ++param_ns_count_;
      is_new_map_ = false;
    }
    parameter_name_ = param_ns_count_ == 0 ? value : param_ns_ + "." + value;
    nodes_with_params_.insert(node_name_);
  }

  static std::string node_pattern(const std::string & node_name)
  {
    return !node_name.empty() && node_name[0] == '/' ? node_name : "/" + node_name;
  }

  bool has_rule(const std::string & node_name, const std::string & name) const
  {
    const std::string pattern = node_pattern(node_name);
    for (const auto & rule : rules_) {
      if (rule.node_pattern == pattern && rule.name == name) {
        return true;
      }
    }
    return false;
  }

  void add_rule(const std::string & name, const rclcpp::ParameterValue & value)
  {
    rules_.push_back({node_pattern(node_name_), name, value});
  }

  const std::string & source_;
  std::vector<Arguments::ParameterRule> & rules_;

  int level_ = kNodeNameLevel;
  int depth_ = 0;
  bool is_key_ = true;
  bool is_seq_ = false;
  bool is_new_map_ = false;
  std::string node_ns_;
  int node_ns_count_ = 0;
  std::string param_ns_;
  int param_ns_count_ = 0;
  std::string node_name_;
  std::string parameter_name_;
  std::string sequence_name_;
  std::set<std::string> nodes_with_params_;
  SequenceBuilder sequence_;
  PendingMap pending_;
  bool skip_map_end_ = false;
  std::vector<bool> flow_maps_;  // per open map: whether it is a flow map

  const int tab_line_;
  YAML::Mark last_key_mark_ = YAML::Mark::null_mark();
  int last_line_ = 1;
  int line_before_last_ = 1;
  bool last_was_end_ = false;
};

/// rcl's parse_value_events for the text of a -p value.
class ValueEvents : public YAML::EventHandler
{
public:
  explicit ValueEvents(const std::string & source) : source_(source) {}

  rclcpp::ParameterValue value;

  void OnDocumentStart(const YAML::Mark &) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark & mark, YAML::anchor_t) override
  {
    std::string text;  // stays empty unless the null is a "~" or "null" literal
    const bool literal = null_literal(source_, mark, text);
    if (wrapper_pending_) {
      unknown_event();
    }
    if (
      element_map_ == ElementMap::keyed && !literal &&
      is_cut_off_element(source_, element_map_mark_, element_key_mark_)) {
      element_map_ = ElementMap::collapsed;
      scalar(element_key_, element_key_quoted_, element_key_mark_);
      return;
    }
    if (element_map_ != ElementMap::none) {
      unknown_event();
    }
    scalar(text, false, mark);
  }

  void OnAlias(const YAML::Mark &, YAML::anchor_t) override { unknown_event(); }

  void OnScalar(
    const YAML::Mark & mark, const std::string & tag, YAML::anchor_t,
    const std::string & text) override
  {
    const bool quoted = is_quoted(source_, mark, tag);
    if (quoted && !quote_is_closed(source_, mark)) {
      throw RclParseError("Error parsing an event", kParseC, kLineValueEventError);
    }
    if (wrapper_pending_) {
      unknown_event();
    }
    if (element_map_ == ElementMap::open) {
      element_map_ = ElementMap::keyed;
      element_key_ = text;
      element_key_quoted_ = quoted;
      element_key_mark_ = mark;
      return;
    }
    if (element_map_ != ElementMap::none) {
      unknown_event();
    }
    scalar(text, quoted, mark);
  }

  void OnSequenceStart(
    const YAML::Mark &, const std::string &, YAML::anchor_t, YAML::EmitterStyle::value) override
  {
    // yaml-cpp wraps a flow sequence cut off by the end of input in a map, as its key.
    wrapper_pending_ = false;
    if (element_map_ != ElementMap::none) {
      unknown_event();
    }
    if (!is_seq_) {
      sequence_.reset();
    } else {
      sequence_.restart_type();
    }
    is_seq_ = true;
  }

  void OnSequenceEnd() override
  {
    if (element_map_ != ElementMap::none) {
      unknown_event();
    }
    is_seq_ = false;
    const rclcpp::ParameterValue elements = sequence_.value();
    if (elements.get_type() != PARAMETER_NOT_SET) {
      value = elements;
    }
  }

  void OnMapStart(
    const YAML::Mark & mark, const std::string &, YAML::anchor_t,
    YAML::EmitterStyle::value) override
  {
    if (is_seq_ && element_map_ == ElementMap::none) {
      element_map_ = ElementMap::open;
      element_map_mark_ = mark;
    } else if (!is_seq_ && !wrapper_pending_ && !had_wrapper_) {
      wrapper_pending_ = true;
      had_wrapper_ = true;
    } else {
      unknown_event();
    }
  }

  void OnMapEnd() override
  {
    if (element_map_ == ElementMap::collapsed) {
      element_map_ = ElementMap::none;
      return;
    }
    unknown_event();
  }

private:
  enum class ElementMap
  {
    none,
    open,
    keyed,
    collapsed
  };

  [[noreturn]] static void unknown_event()
  {
    throw RclParseError("Unknown YAML event", kParseC, kLineValueUnknownEvent);
  }

  void scalar(const std::string & text, bool quoted, const YAML::Mark & mark)
  {
    if (had_wrapper_ && !is_seq_) {
      unknown_event();  // a real map after all
    }
    const int line = (mark.line >= 0 ? mark.line : 0) + 1;
    if (!quoted && text.empty()) {
      throw RclParseError("No value at line " + std::to_string(line), kParseC, kLineNoValue);
    }
    const TypedScalar typed = type_scalar(text, quoted);
    if (is_seq_) {
      sequence_.add(typed, line);
    } else {
      value = to_value(typed);
    }
  }

  const std::string & source_;
  bool is_seq_ = false;
  SequenceBuilder sequence_;
  bool wrapper_pending_ = false;
  bool had_wrapper_ = false;
  ElementMap element_map_ = ElementMap::none;
  std::string element_key_;
  bool element_key_quoted_ = false;
  YAML::Mark element_map_mark_;
  YAML::Mark element_key_mark_;
};

}  // namespace

void parse_params_file(const std::string & path, std::vector<Arguments::ParameterRule> & rules)
{
  std::ifstream file(path);
  if (!file.is_open()) {
    throw RclParseError("Error opening YAML file", kParserC, kLineOpenFile);
  }
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string source = buffer.str();

  std::istringstream input(source);
  YAML::Parser parser(input);
  FileEvents events(source, rules);
  try {
    while (parser.HandleNextDocument(events)) {
    }
  } catch (const YAML::Exception & e) {
    throw RclParseError(
      "Error parsing a event near line " + std::to_string(events.near_line(e.mark)), kParseC,
      kLineEventError);
  }
}

rclcpp::ParameterValue parse_parameter_value(const std::string & yaml_value)
{
  std::istringstream input(yaml_value);
  YAML::Parser parser(input);
  ValueEvents events(yaml_value);
  try {
    while (parser.HandleNextDocument(events)) {
    }
  } catch (const YAML::Exception &) {
    throw RclParseError("Error parsing an event", kParseC, kLineValueEventError);
  }
  return events.value;
}

namespace
{

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

/// Length of a "/\w+" segment at pos, 0 if there is none.
size_t segment_length(const std::string & name, size_t pos)
{
  if (pos >= name.size() || name[pos] != '/') {
    return 0;
  }
  size_t end = pos + 1;
  while (end < name.size() && is_word(name[end])) {
    ++end;
  }
  return end - pos > 1 ? end - pos : 0;
}

bool match_from(const std::string & pattern, size_t p, const std::string & name, size_t n)
{
  if (p == pattern.size()) {
    return n == name.size();
  }
  if (pattern.compare(p, 3, "/**") == 0) {
    // Any number of segments, the shortest first.
    for (size_t at = n;;) {
      if (match_from(pattern, p + 3, name, at)) {
        return true;
      }
      const size_t length = segment_length(name, at);
      if (length == 0) {
        return false;
      }
      at += length;
    }
  }
  if (pattern.compare(p, 2, "/*") == 0) {
    // Exactly one segment, which may end inside a longer word run.
    const size_t length = segment_length(name, n);
    for (size_t end = n + 2; length != 0 && end <= n + length; ++end) {
      if (match_from(pattern, p + 2, name, end)) {
        return true;
      }
    }
    return false;
  }
  return n < name.size() && pattern[p] == name[n] && match_from(pattern, p + 1, name, n + 1);
}

}  // namespace

bool node_pattern_matches(const std::string & pattern, const std::string & fully_qualified_name)
{
  // rclcpp turns "/*" into the regex (/\w+) and so "/**" into (/\w+)*.
  return match_from(pattern, 0, fully_qualified_name, 0);
}

}  // namespace detail
}  // namespace rclcpp
