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

// Command-line ROS arguments, parsed with rcl's grammar (its lexemes, rules and messages).

#include "rclcpp/detail/arguments.hpp"

#include <rcutils/allocator.h>
#include <rcutils/error_handling.h>
#include <rcutils/logging.h>
#include <rcutils/logging_macros.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/exceptions.hpp"

namespace rclcpp
{
namespace detail
{

namespace
{

// Turns a command line into an Arguments value that can then answer per-node questions about
// names, namespaces, parameters and log levels. parse_arguments hands the strings to parse_into,
// which switches between plain and ROS sections and passes flag values to the rule parsers. Those
// walk the text through a Lookahead, which classifies lexemes with analyze, and they leave their
// failure text in a shared ErrorState. parse_into wraps that text in an ArgumentsError, and
// parse_arguments turns it into an rclcpp exception. Unknown flags are collected on the side and
// raised after the whole line has parsed.
constexpr char kArgumentsC[] = "/tmp/ws/src/ros2/rcl/rcl/src/rcl/arguments.c";
constexpr char kLexerLookaheadC[] = "/tmp/ws/src/ros2/rcl/rcl/src/rcl/lexer_lookahead.c";
// Lines in arguments.c.
constexpr int kLineParamRule = 343;
constexpr int kLineParamTrailing = 347;
constexpr int kLineRemapRule = 371;
constexpr int kLineRemapTrailing = 375;
constexpr int kLineParamsFile = 406;
constexpr int kLineParamsFileTrailing = 410;
constexpr int kLineLogLevel = 432;
constexpr int kLineLogLevelTrailing = 436;
constexpr int kLineLogConfigTrailing = 471;
constexpr int kLineEnclaveTrailing = 503;
// From here to the backreference entry the numbers are written into the ErrorState text, which
// ends up nested behind "Error: ". The entries above travel in ArgumentsError::line instead and
// locate the outer message.
constexpr int kLineEmptyLoggerName = 1754;
constexpr int kLineBadSeverity = 1806;
constexpr int kLineWildcardOne = 1187;
constexpr int kLineWildcardMulti = 1190;
constexpr int kLineExpectingToken = 1193;
constexpr int kLineBackreference = 1121;
// Lines in lexer_lookahead.c.
constexpr int kLineExpectedNotFound = 241;
constexpr int kLineExpectedOther = 246;

/// Text of an rcl error, "error not set" when none was set.
class ErrorState
{
public:
  void set(const std::string & message, const char * file, int line)
  {
    text_ = message + ", at " + file + ":" + std::to_string(line);
  }
  /// A complete error string from another rcl component ("<message>, at <file>:<line>").
  void set_text(const std::string & text) { text_ = text; }
  // An empty text stands for "no error", which str() renders as "error not set". parse_into resets
  // between arguments so that a failed attempt on one does not show up in the message for another.
  void reset() { text_.clear(); }
  std::string str() const { return text_.empty() ? "error not set" : text_; }

private:
  std::string text_;
};

/// Thrown for a command line rcl rejects: the arguments.c message and line.
struct ArgumentsError
{
  // Carries no location of its own; parse_arguments adds the file and the line below when it
  // builds the rclcpp error.
  std::string message;
  int line;
};

// The numeric values are visible to users, because Lookahead::expect prints them ("Expected lexeme
// type 8, got 5"). BR1 to BR9 must also stay contiguous: analyze computes them by offset and
// replacement_token tests them as a range.
enum Lexeme
{
  LEXEME_NONE = 0,
  LEXEME_EOF = 1,
  LEXEME_TILDE_SLASH = 2,
  LEXEME_URL_SERVICE = 3,
  LEXEME_URL_TOPIC = 4,
  LEXEME_COLON = 5,
  LEXEME_NODE = 6,
  LEXEME_NS = 7,
  LEXEME_SEPARATOR = 8,
  LEXEME_BR1 = 9,
  LEXEME_BR9 = 17,
  LEXEME_TOKEN = 18,
  LEXEME_FORWARD_SLASH = 19,
  LEXEME_WILD_ONE = 20,
  LEXEME_WILD_MULTI = 21,
  LEXEME_DOT = 22,
};

// The cast matters where char is signed: passing a negative value other than EOF to the <cctype>
// functions is undefined behaviour.
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

/// Length of a token, (([a-zA-Z](_)?)|_)([0-9a-zA-Z](_)?)*, at pos; 0 if none. "__" never
/// appears inside one.
size_t token_length(const std::string & text, size_t pos)
{
  // Each letter or digit may be followed by one underscore, so a scan stops at the second of two.
  // "a_b" gives 3, while "a__b" gives 2 and leaves the second underscore for analyze to notice.
  size_t i = pos;
  if (i < text.size() && is_alpha(text[i])) {
    ++i;
    if (i < text.size() && text[i] == '_') {
      ++i;
    }
  } else if (i < text.size() && text[i] == '_') {
    ++i;
  } else {
    return 0;
  }
  while (i < text.size() && is_alnum(text[i])) {
    ++i;
    if (i < text.size() && text[i] == '_') {
      ++i;
    }
  }
  return i - pos;
}

// Needs pos <= text.size(), since compare throws std::out_of_range beyond that; analyze returns
// EOF before it gets here. A prefix longer than the remaining text simply compares unequal.
bool starts_with(const std::string & text, size_t pos, const char * prefix)
{
  return text.compare(pos, std::strlen(prefix), prefix) == 0;
}

/// One lexeme at pos and its length (a NONE lexeme covers the offending character).
std::pair<Lexeme, size_t> analyze(const std::string & text, size_t pos)
{
  if (pos >= text.size()) {
    return {LEXEME_EOF, 0};
  }
  // First match wins, so longer spellings must stand before their own prefixes: ":=" before ":"
  // and "**" before "*". Swapped, "a:=b" would yield a COLON and no rule would find its separator.
  for (const auto & fixed :
       {std::make_pair("rosservice://", LEXEME_URL_SERVICE),
        std::make_pair("rostopic://", LEXEME_URL_TOPIC), std::make_pair("~/", LEXEME_TILDE_SLASH),
        std::make_pair(":=", LEXEME_SEPARATOR), std::make_pair(":", LEXEME_COLON),
        std::make_pair("**", LEXEME_WILD_MULTI), std::make_pair("*", LEXEME_WILD_ONE),
        std::make_pair("/", LEXEME_FORWARD_SLASH), std::make_pair(".", LEXEME_DOT)}) {
    if (starts_with(text, pos, fixed.first)) {
      return {fixed.second, std::strlen(fixed.first)};
    }
  }
  // Backslash plus a digit from 1 to 9 maps onto the enum by offset: "\3" gives 9 + 2 = 11, with
  // length 2. "\0" fails the range test and ends as NONE.
  if (text[pos] == '\\' && pos + 1 < text.size() && text[pos + 1] >= '1' && text[pos + 1] <= '9') {
    return {static_cast<Lexeme>(LEXEME_BR1 + (text[pos + 1] - '1')), 2};
  }
  // Keywords begin with two underscores, which no token may contain, so they are tried separately
  // and before tokens. The following character must not continue the word: "__ns:=/a" starts with
  // NS, but "__nsx" does not and falls through to NONE.
  for (const auto & keyword :
       {std::make_pair("__node", LEXEME_NODE), std::make_pair("__name", LEXEME_NODE),
        std::make_pair("__ns", LEXEME_NS)}) {
    const size_t length = std::strlen(keyword.first);
    if (
      starts_with(text, pos, keyword.first) &&
      (pos + length >= text.size() ||
       !(is_alnum(text[pos + length]) || text[pos + length] == '_'))) {
      return {keyword.second, length};
    }
  }
  const size_t length = token_length(text, pos);
  // A token directly followed by another underscore is refused as a whole instead of being cut
  // short, so "a__b" is a NONE lexeme of length 3 rather than the token "a_".
  if (length > 0 && !(pos + length < text.size() && text[pos + length] == '_')) {
    return {LEXEME_TOKEN, length};
  }
  return {LEXEME_NONE, length + 1};
}

/// rcl's two-lexeme lookahead over one argument.
class Lookahead
{
public:
  // Keeps references to both arguments, so the text and the error state must outlive this object;
  // do not pass a temporary string.
  Lookahead(const std::string & text, ErrorState & error) : text_(text), error_(error) {}

  Lexeme peek() const { return analyze(text_, index_).first; }

  // Looks past the first lexeme without moving the index. After EOF or NONE there is nothing
  // meaningful to look at, so the second is reported as NONE. The rule parsers use this to tell
  // "node:" (TOKEN, COLON) from "name:=" (TOKEN, SEPARATOR).
  std::pair<Lexeme, Lexeme> peek2() const
  {
    const auto first = analyze(text_, index_);
    if (first.first == LEXEME_EOF || first.first == LEXEME_NONE) {
      return {first.first, LEXEME_NONE};
    }
    return {first.first, analyze(text_, index_ + first.second).first};
  }

  // Consumes whatever comes next without checking its type, so callers peek first. At the end of
  // the text it returns an empty string and the index stays put.
  std::string accept()
  {
    const auto lexeme = analyze(text_, index_);
    std::string accepted = text_.substr(index_, lexeme.second);
    index_ = std::min(text_.size(), index_ + lexeme.second);
    return accepted;
  }

  /// Accept a lexeme of this type; otherwise record rcl's message and return false.
  bool expect(Lexeme type, std::string * accepted = nullptr)
  {
    // On a mismatch the index does not move, so the caller may try another type at the same place.
    // The recorded error stays behind, though, and a caller that treats the mismatch as normal has
    // to reset it.
    const Lexeme lexeme = peek();
    if (lexeme != type) {
      if (lexeme == LEXEME_NONE || lexeme == LEXEME_EOF) {
        error_.set(
          "Expected lexeme type (" + std::to_string(type) + ") not found, search ended at index " +
            std::to_string(index_),
          kLexerLookaheadC, kLineExpectedNotFound);
      } else {
        error_.set(
          "Expected lexeme type " + std::to_string(type) + ", got " + std::to_string(lexeme) +
            " at index " + std::to_string(index_),
          kLexerLookaheadC, kLineExpectedOther);
      }
      return false;
    }
    const std::string text = accept();
    if (accepted) {
      *accepted = text;
    }
    return true;
  }

  std::string rest() const { return text_.substr(index_); }
  size_t index() const { return index_; }

private:
  const std::string & text_;
  ErrorState & error_;
  size_t index_ = 0;
};

/// A token or a (not implemented) wildcard of a name.
bool match_token(Lookahead & lex, ErrorState & error, bool allow_slashes)
{
  const Lexeme lexeme = lex.peek();
  if (lexeme == LEXEME_TOKEN || (allow_slashes && lexeme == LEXEME_FORWARD_SLASH)) {
    lex.accept();
    // With slashes allowed, a run of tokens and slashes counts as one piece, so "a/b" is consumed
    // in one call. Without them exactly one token is taken and the caller handles the slashes.
    while (allow_slashes && (lex.peek() == LEXEME_TOKEN || lex.peek() == LEXEME_FORWARD_SLASH)) {
      lex.accept();
    }
    return true;
  }
  if (lexeme == LEXEME_WILD_ONE) {
    error.set("Wildcard '*' is not implemented", kArgumentsC, kLineWildcardOne);
  } else if (lexeme == LEXEME_WILD_MULTI) {
    error.set("Wildcard '**' is not implemented", kArgumentsC, kLineWildcardMulti);
  } else {
    error.set("Expecting token or wildcard", kArgumentsC, kLineExpectingToken);
  }
  return false;
}

/// "[node:]name:=yaml". False with the error state set when it is not one.
bool parse_param_rule(const std::string & arg, Arguments & out, ErrorState & error)
{
  Lookahead lex(arg, error);
  std::string node = "/**";
  const auto first_two = lex.peek2();
  // A prefix is recognised when a single token is directly followed by a colon. "talker:rate:=5"
  // gives node "/talker", name "rate" and value text "5"; "rate:=5" starts with TOKEN, SEPARATOR
  // and keeps the default pattern.
  if (first_two.first == LEXEME_TOKEN && first_two.second == LEXEME_COLON) {
    std::string token;
    lex.expect(LEXEME_TOKEN, &token);
    lex.expect(LEXEME_COLON);
    node = "/" + token;
  }
  const size_t name_start = lex.index();
  if (!match_token(lex, error, true)) {
    return false;
  }
  // Further name parts are joined by dots. The loop cannot run past the end: at EOF the DOT is not
  // found and the rule is rejected, which is how a missing ":=" is detected.
  while (lex.peek() != LEXEME_SEPARATOR) {
    if (!lex.expect(LEXEME_DOT) || !match_token(lex, error, true)) {
      return false;
    }
  }
  const std::string name = arg.substr(name_start, lex.index() - name_start);
  lex.expect(LEXEME_SEPARATOR);
  try {
    // The value is the raw remainder and is not split into lexemes, so it may hold characters the
    // lexer would refuse. If parsing it throws, nothing has been appended to out.parameters yet.
    out.parameters.push_back({node, name, parse_parameter_value(lex.rest())});
  } catch (const RclParseError & e) {
    error.set_text(e.what());
    return false;
  }
  return true;
}

/// A replacement token: backreferences are refused, anything else but a token is invalid.
bool replacement_token(Lookahead & lex, ErrorState & error)
{
  // A token failure other than a backreference sets no message, so for "from:=" the user sees
  // "Error: error not set".
  const Lexeme lexeme = lex.peek();
  if (lexeme >= LEXEME_BR1 && lexeme <= LEXEME_BR9) {
    error.set("Backreferences are not implemented", kArgumentsC, kLineBackreference);
    return false;
  }
  if (lexeme != LEXEME_TOKEN) {
    return false;
  }
  lex.accept();
  return true;
}

/// "[node:]__node:=name", "[node:]__ns:=/ns" or "[node:][rostopic://|rosservice://]from:=to".
/// rcl warns about a bad __node or __ns value even where the rule is then dropped silently.
bool parse_remap_rule(const std::string & arg, Arguments::Remap & rule, ErrorState & error)
{
  Lookahead lex(arg, error);
  // The rule is filled in as parsing proceeds and may be half written when false is returned, so
  // callers must discard it in that case.
  const auto first_two = lex.peek2();
  if (first_two.first == LEXEME_TOKEN && first_two.second == LEXEME_COLON) {
    lex.expect(LEXEME_TOKEN, &rule.node);
    lex.expect(LEXEME_COLON);
  }

  const Lexeme kind = lex.peek();
  if (kind == LEXEME_NODE) {
    lex.accept();
    if (!lex.expect(LEXEME_SEPARATOR)) {
      return false;
    }
    // Saved before expect so that the warning can show the whole rejected value.
    const std::string name_text = lex.rest();
    if (!lex.expect(LEXEME_TOKEN, &rule.to)) {
      RCUTILS_LOG_WARN_NAMED(
        "rcl", "Node name not remapped to invalid name: '%s'", name_text.c_str());
      return false;
    }
    rule.from = "__node";
  } else if (kind == LEXEME_NS) {
    lex.accept();
    if (!lex.expect(LEXEME_SEPARATOR)) {
      return false;
    }
    const size_t ns_start = lex.index();
    const std::string ns_text = lex.rest();
    // An absolute namespace has to begin with a slash. The loop then takes token and slash pairs
    // until one is missing, so its last expect is bound to fail even for good input such as
    // "/a/b".
    bool fully_qualified = lex.expect(LEXEME_FORWARD_SLASH);
    while (fully_qualified && lex.expect(LEXEME_TOKEN) && lex.expect(LEXEME_FORWARD_SLASH)) {
    }
    if (fully_qualified) {
      // Clears the error left by the loop's final, expected mismatch. Acceptance is then decided
      // by whether the whole text was consumed; "/" alone passes too.
      error.reset();
      fully_qualified = lex.expect(LEXEME_EOF);
    }
    if (!fully_qualified) {
      RCUTILS_LOG_WARN_NAMED(
        "rcl", "Namespace not remapped to a fully qualified name (found: %s)", ns_text.c_str());
      return false;
    }
    rule.from = "__ns";
    rule.to = arg.substr(ns_start);
  } else {
    if (kind == LEXEME_URL_SERVICE || kind == LEXEME_URL_TOPIC) {
      lex.accept();
      rule.topics = kind == LEXEME_URL_TOPIC;
      rule.services = kind == LEXEME_URL_SERVICE;
    }
    const size_t match_start = lex.index();
    if (lex.peek() == LEXEME_TILDE_SLASH || lex.peek() == LEXEME_FORWARD_SLASH) {
      lex.accept();
    }
    if (!match_token(lex, error, false)) {
      return false;
    }
    // Parts are matched one token at a time, which forces a single slash between them. For
    // "~/chatter:=/ns/out" this leaves from as "~/chatter" and to as "/ns/out", with their leading
    // "~/" and "/" kept.
    while (lex.peek() != LEXEME_SEPARATOR) {
      if (!lex.expect(LEXEME_FORWARD_SLASH) || !match_token(lex, error, false)) {
        return false;
      }
    }
    rule.from = arg.substr(match_start, lex.index() - match_start);
    lex.expect(LEXEME_SEPARATOR);
    const size_t replacement_start = lex.index();
    if (lex.peek() == LEXEME_TILDE_SLASH || lex.peek() == LEXEME_FORWARD_SLASH) {
      lex.accept();
    }
    if (!replacement_token(lex, error)) {
      return false;
    }
    while (lex.peek() != LEXEME_EOF) {
      if (!lex.expect(LEXEME_FORWARD_SLASH) || !replacement_token(lex, error)) {
        return false;
      }
    }
    rule.to = arg.substr(replacement_start);
  }
  // Rejects leftovers after the node name: "__node:=foo/bar" stops at index 11 with a slash where
  // EOF is expected. The other two branches have already reached the end here.
  return lex.expect(LEXEME_EOF);
}

bool severity_from_string(const std::string & text, int & severity)
{
  return rcutils_logging_severity_level_from_string(
           text.c_str(), rcutils_get_default_allocator(), &severity) == RCUTILS_RET_OK;
}

/// "level" (the default logger) or "name:=level".
bool parse_log_level(const std::string & arg, Arguments & out, ErrorState & error)
{
  int severity = 0;
  // Splits at the first ":=", so "rcl:=debug" gives name "rcl" and level "debug". The name is
  // merely checked for being non-empty, not run through the lexer, so dots and other characters
  // pass.
  const size_t separator = arg.find(":=");
  if (separator == std::string::npos) {
    if (!severity_from_string(arg, severity)) {
      error.set("Argument does not use a valid severity level", kArgumentsC, kLineBadSeverity);
      return false;
    }
    out.log_levels.emplace_back("", severity);
    return true;
  }
  const std::string name = arg.substr(0, separator);
  if (name.empty()) {
    error.set(
      "Argument has an invalid logger item that name is empty", kArgumentsC, kLineEmptyLoggerName);
    return false;
  }
  const std::string level = arg.substr(separator + 2);
  Lookahead lex(level, error);
  // The level must be exactly one token. "a:=b:=info" has the level text "b:=info" and fails here
  // at the second separator, before any severity lookup.
  if (!lex.expect(LEXEME_TOKEN) || !lex.expect(LEXEME_EOF)) {
    return false;
  }
  if (!severity_from_string(level, severity)) {
    error.set("Argument does not use a valid severity level", kArgumentsC, kLineBadSeverity);
    return false;
  }
  out.log_levels.emplace_back(name, severity);
  return true;
}

bool parse_logging_flag(const std::string & arg, Arguments & out)
{
  // Pairs each flag suffix with the field it sets. The fields are optional so that "not mentioned"
  // stays distinct from an explicit false; if a flag is repeated, the last one wins.
  const std::pair<const char *, std::optional<bool> *> flags[] = {
    {"stdout-logs", &out.stdout_logs_enabled},
    {"rosout-logs", &out.rosout_logs_enabled},
    {"external-lib-logs", &out.external_lib_logs_enabled},
  };
  for (const auto & flag : flags) {
    if (arg == std::string("--enable-") + flag.first) {
      *flag.second = true;
      return true;
    }
    if (arg == std::string("--disable-") + flag.first) {
      *flag.second = false;
      return true;
    }
  }
  return false;
}

/// rcl_parse_arguments: throws ArgumentsError at the first bad flag; unknown ROS arguments are
/// collected, since rclcpp reports them only once everything else parsed.
void parse_into(
  const std::vector<std::string> & argv, Arguments & out, std::vector<std::string> & unknown)
{
  ErrorState error;
  bool in_ros_args = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string & arg = argv[i];
    if (!in_ros_args) {
      if (arg == "--ros-args") {
        in_ros_args = true;
        continue;
      }
      // Outside a ROS section every argument, the program name included, is first tried as a bare
      // remap rule. Failing is the normal case here, so the argument is kept as a plain one and
      // the error is cleared below.
      Arguments::Remap rule;
      if (parse_remap_rule(arg, rule, error)) {
        RCUTILS_LOG_WARN_NAMED(
          "rcl", "Found remap rule '%s'. This syntax is deprecated. Use '%s %s %s' instead.",
          arg.c_str(), "--ros-args", "--remap", arg.c_str());
        out.remaps.push_back(rule);
      } else {
        out.non_ros_arguments.push_back(arg);
      }
      error.reset();
      continue;
    }

    if (arg == "--ros-args") {
      continue;
    }
    if (arg == "--") {
      in_ros_args = false;
      continue;
    }
    // The next argument is taken as the value without looking at it, even if it resembles a flag
    // or is "--". In "-p --remap" the text "--remap" is the parameter rule.
    const bool has_value = i + 1 < argv.size();
    const std::string value = has_value ? argv[i + 1] : std::string();
    const std::string flag_and_value = "'" + arg + " " + value + "'";
    error.reset();

    if (arg == "--param" || arg == "-p") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing " + arg + " flag. No parameter override rule found.",
          kLineParamTrailing};
      }
      if (!parse_param_rule(value, out, error)) {
        throw ArgumentsError{
          "Couldn't parse parameter override rule: " + flag_and_value + ". Error: " + error.str(),
          kLineParamRule};
      }
    } else if (arg == "--remap" || arg == "-r") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing " + arg + " flag. No remap rule found.", kLineRemapTrailing};
      }
      Arguments::Remap rule;
      if (!parse_remap_rule(value, rule, error)) {
        throw ArgumentsError{
          "Couldn't parse remap rule: " + flag_and_value + ". Error: " + error.str(),
          kLineRemapRule};
      }
      out.remaps.push_back(rule);
    } else if (arg == "--params-file") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing " + arg + " flag. No file path provided.",
          kLineParamsFileTrailing};
      }
      try {
        // Fills the same list as --param, so the position on the command line decides which of two
        // values for one parameter is used.
        parse_params_file(value, out.parameters);
      } catch (const RclParseError & e) {
        throw ArgumentsError{
          "Couldn't parse params file: " + flag_and_value + ". Error: " + e.what(),
          kLineParamsFile};
      }
      out.params_files.push_back(value);
    } else if (arg == "--log-level") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing log level flag: '" + arg + "'. No log level provided.",
          kLineLogLevelTrailing};
      }
      if (!parse_log_level(value, out, error)) {
        throw ArgumentsError{
          "Couldn't parse log level: " + flag_and_value + ". Error: " + error.str(), kLineLogLevel};
      }
    } else if (arg == "--log-config-file") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing " + arg + " flag. No file path provided.",
          kLineLogConfigTrailing};
      }
      out.log_config_file = value;
    } else if (arg == "--enclave" || arg == "-e") {
      if (!has_value) {
        throw ArgumentsError{
          "Couldn't parse trailing " + arg + " flag. No enclave path provided.",
          kLineEnclaveTrailing};
      }
      out.enclave = value;
    } else {
      if (!parse_logging_flag(arg, out)) {
        unknown.push_back(arg);
      }
      // Logging switches and unknown arguments take no value, so the skip below is bypassed. For
      // "--foo bar" both words are therefore examined and both end up in unknown.
      continue;
    }
    ++i;  // the flag's value
  }
}

}  // namespace

std::string Arguments::remapped_node_name(const std::string & original) const
{
  // The first matching rule wins, and a rule without a node prefix matches any node. With
  // "__node:=a" before "talker:__node:=b", the node talker becomes "a".
  for (const auto & remap : remaps) {
    if (remap.from == "__node" && (remap.node.empty() || remap.node == original)) {
      return remap.to;
    }
  }
  return original;
}

// original_name is the name before any __node remap, because the prefix of a rule is compared with
// that; passing the remapped name would miss rules such as "talker:__ns:=/x".
std::string Arguments::remapped_namespace(
  const std::string & original_name, const std::string & ns) const
{
  for (const auto & remap : remaps) {
    if (remap.from == "__ns" && (remap.node.empty() || remap.node == original_name)) {
      return remap.to;
    }
  }
  return ns;
}

std::map<std::string, rclcpp::ParameterValue> Arguments::parameter_overrides_for(
  const std::string & fully_qualified_name) const
{
  std::map<std::string, rclcpp::ParameterValue> result;
  // Checks the entire list first, so an unset value raises even when its rule is meant for another
  // node.
  for (const auto & rule : parameters) {
    if (rule.value.get_type() == PARAMETER_NOT_SET) {
      throw rclcpp::exceptions::InvalidParameterValueException("No parameter value set");
    }
  }
  for (const auto & rule : parameters) {
    if (node_pattern_matches(rule.node_pattern, fully_qualified_name)) {
      // Assignment lets later rules overwrite earlier ones: "-p rate:=5 -p rate:=10" yields 10.
      // This is the opposite of the name remaps, where the first match wins.
      result[rule.name] = rule.value;
    }
  }
  return result;
}

void Arguments::apply_log_levels() const
{
  // Logging has to be initialised before levels are set, and this method may run without anyone
  // having done so.
  RCUTILS_LOGGING_AUTOINIT;
  for (const auto & setting : log_levels) {
    if (setting.first.empty()) {
      rcutils_logging_set_default_logger_level(setting.second);
    } else {
      if (
        rcutils_logging_set_logger_level(setting.first.c_str(), setting.second) != RCUTILS_RET_OK) {
        // A level that cannot be set is skipped and the remaining ones still apply. The rcutils
        // error is cleared so that it does not linger in the thread's error state.
        rcutils_reset_error();
      }
    }
  }
}

Arguments parse_arguments(const std::vector<std::string> & args, ArgumentSource source)
{
  Arguments parsed;
  std::vector<std::string> unknown;
  try {
    parse_into(args, parsed, unknown);
  } catch (const ArgumentsError & e) {
    // The source changes just the extra log line and the prefix of the exception text; the parsing
    // is the same.
    if (source == ArgumentSource::global) {
      RCUTILS_LOG_ERROR_NAMED("rcl", "Failed to parse global arguments");
    }
    rclcpp::exceptions::throw_from_rcl_error(
      rclcpp::exceptions::RCLErrorBase(
        rclcpp::exceptions::kRclRetInvalidRosArgs, e.message, kArgumentsC,
        static_cast<size_t>(e.line)),
      source == ArgumentSource::global ? "failed to initialize rcl" : "failed to parse arguments");
  }
  // Reached after a complete parse, so a malformed known flag is reported in preference to an
  // unknown one, whatever their order.
  if (!unknown.empty()) {
    throw rclcpp::exceptions::UnknownROSArgsError(std::move(unknown));
  }
  return parsed;
}

Arguments parse_arguments(const std::vector<std::string> & args)
{
  return parse_arguments(args, ArgumentSource::global);
}

Arguments parse_arguments(int argc, const char * const * argv)
{
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    // A null entry becomes an empty string, because constructing std::string from a null pointer
    // is undefined. The other arguments keep their positions.
    args.emplace_back(argv[i] ? argv[i] : "");
  }
  return parse_arguments(args, ArgumentSource::global);
}

}  // namespace detail
}  // namespace rclcpp
