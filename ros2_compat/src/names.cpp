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

// Topic and service names as rcl and rmw treat them: validation, expansion of "~" and
// substitutions, remap rules, and the exceptions rclcpp turns the failures into.

#include "rclcpp/detail/names.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp/expand_topic_or_service_name.hpp"

namespace rclcpp
{
namespace detail
{

namespace
{

// Turns a topic or service name as written into a full name, or into an error that says what is
// wrong with it. A name is checked, expanded with the node name and namespace, matched against the
// local and then the global remap rules, and checked again in its full form. The internal steps
// hand failures back as values, and the outermost functions turn them into exceptions. To describe
// a bad name, those functions run the validators a second time, because the error value carries a
// code and a text but no character position. No state is kept between calls.
constexpr char kExpandTopicNameC[] = "/tmp/ws/src/ros2/rcl/rcl/src/rcl/expand_topic_name.c";
constexpr char kNodeResolveNameC[] = "/tmp/ws/src/ros2/rcl/rcl/src/rcl/node_resolve_name.c";
// These line values go into the errors together with one of the two paths above. Only
// kLineFullNameInvalid is paired with kNodeResolveNameC; the others go with kExpandTopicNameC.
constexpr int kLineTopicNameInvalid = 73;
constexpr int kLineNodeNameInvalid = 84;
constexpr int kLineNamespaceInvalid = 94;
constexpr int kLineUnknownSubstitution = 163;
constexpr int kLineFullNameInvalid = 102;

// rcl return codes.
constexpr int kRetTopicNameInvalid = 103;
// expand() reports the topic code for services too; resolve_name() swaps in this one at the end.
constexpr int kRetServiceNameInvalid = 104;
constexpr int kRetUnknownSubstitution = 105;
constexpr int kRetNodeInvalidName = 201;
constexpr int kRetNodeInvalidNamespace = 202;

// rmw's limit: 255 less 8 characters kept for the DDS prefixes. rmw's text shows the macro.
constexpr size_t kTopicMaxLength = 255 - 8;

// Without the locale, as rcutils checks.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// A name's first problem: rcl's or rmw's text and where it is.
struct Problem
{
  // Points at a string literal, so nobody has to free it.
  const char * message;
  size_t index;
};

/// rcl_validate_topic_name: the name as written, before expansion.
std::optional<Problem> topic_name_problem(const std::string & name)
{
  if (name.empty()) {
    return Problem{"topic name must not be empty string", 0};
  }
  // The loops below only look for a digit after a slash, so the first token needs its own check.
  if (is_digit(name[0])) {
    return Problem{"topic name token must not start with a number", 0};
  }
  if (name.back() == '/') {
    return Problem{"topic name must not end with a forward slash", name.size() - 1};
  }
  const char * bad_substitution =
    "substitution name must not contain characters other than alphanumerics or '_'";
  const char * unbalanced = "topic name must not have unmatched (unbalanced) curly braces '{}'";
  bool in_braces = false;
  size_t open_index = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_alnum(c)) {
      // Only the character right after the brace counts: "{1a}" is reported at index 1, while
      // "{a1}" passes.
      if (is_digit(c) && in_braces && i == open_index + 1) {
        return Problem{"substitution name must not start with a number", i};
      }
    } else if (c == '_') {
    } else if (c == '/') {
      // A slash separates tokens outside braces but is not allowed in a substitution, so "{a/b}"
      // is reported at index 2.
      if (in_braces) {
        return Problem{bad_substitution, i};
      }
    } else if (c == '~') {
      if (i != 0) {
        return Problem{"topic name must not have tilde '~' unless it is the first character", i};
      }
    } else if (c == '{') {
      // Braces cannot nest. expand() relies on this when it pairs the first '{' with the first
      // '}'.
      if (in_braces) {
        return Problem{bad_substitution, i};
      }
      in_braces = true;
      open_index = i;
    } else if (c == '}') {
      if (!in_braces) {
        return Problem{unbalanced, i};
      }
      in_braces = false;
    } else if (in_braces) {
      return Problem{bad_substitution, i};
    } else {
      return Problem{
        "topic name must not contain characters other than alphanumerics, '_', '~', '{', or '}'",
        i};
    }
  }
  if (in_braces) {
    // Points at the brace left open, not at the end of the name: "a/{node" gives index 2.
    return Problem{unbalanced, open_index};
  }
  // Stopping one short of the end keeps name[i + 1] in range. "a/1b" is reported at index 2, the
  // digit itself.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '/' && is_digit(name[i + 1])) {
      return Problem{"topic name token must not start with a number", i + 1};
    }
    if (i == 1 && name[0] == '~' && name[1] != '/') {
      return Problem{
        "topic name must not have a tilde '~' that is not followed by a forward slash '/'", 1};
    }
  }
  return std::nullopt;
}

/// rmw_validate_full_topic_name: the expanded (and remapped) name.
std::optional<Problem> full_name_problem(const std::string & name)
{
  if (name.empty()) {
    return Problem{"topic name must not be empty", 0};
  }
  if (name[0] != '/') {
    return Problem{"topic name must be absolute, it must lead with a '/'", 0};
  }
  if (name.back() == '/') {
    return Problem{"topic name must not end with a '/'", name.size() - 1};
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (!is_alnum(name[i]) && name[i] != '_' && name[i] != '/') {
      return Problem{
        "topic name must not contain characters other than alphanumerics, '_', or '/'", i};
    }
  }
  // Expansion can create faults that the written name did not have. "{ns}/chatter" in namespace
  // "/" becomes "//chatter", reported here at index 1.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '/' && name[i + 1] == '/') {
      return Problem{"topic name must not contain repeated '/'", i + 1};
    }
    if (name[i] == '/' && is_digit(name[i + 1])) {
      return Problem{"topic name must not have a token that starts with a number", i + 1};
    }
  }
  // The limit is 247 characters, so a longer name is reported at index 246, the last position
  // allowed.
  if (name.size() > kTopicMaxLength) {
    return Problem{"topic length should not exceed '255U - 8U'", kTopicMaxLength - 1};
  }
  return std::nullopt;
}

// Searching resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position; expand() always passes
// at least the two braces.
void replace_all(std::string & text, const std::string & from, const std::string & to)
{
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

/// rcl_expand_topic_name: the expanded name, or the rcl error it fails with.
struct Expansion
{
  // Meaningful only when error is unset; failures leave it empty.
  std::string name;
  std::optional<rclcpp::exceptions::RCLErrorBase> error;
};

// Checks the name first, then the node, then the namespace, so only the first failure is reported.
// For node "talker" in "/robot", "~/status" becomes "/robot/talker/status" and "chatter" becomes
// "/robot/chatter".
Expansion expand(const std::string & name, const std::string & node, const std::string & ns)
{
  using rclcpp::exceptions::RCLErrorBase;
  size_t index = 0;
  if (topic_name_problem(name)) {
    return {
      "",
      RCLErrorBase(
        kRetTopicNameInvalid, "topic name is invalid", kExpandTopicNameC, kLineTopicNameInvalid)};
  }
  if (node_name_problem(node, index) != nullptr) {
    return {
      "", RCLErrorBase(
            kRetNodeInvalidName, "node name is invalid", kExpandTopicNameC, kLineNodeNameInvalid)};
  }
  if (namespace_problem(ns, index) != nullptr) {
    return {
      "", RCLErrorBase(
            kRetNodeInvalidNamespace, "node namespace is invalid", kExpandTopicNameC,
            kLineNamespaceInvalid)};
  }
  const bool has_substitution = name.find('{') != std::string::npos;
  // An absolute name with braces, such as "/{node}/status", still has to go through the
  // substitution loop.
  if (name[0] == '/' && !has_substitution) {
    return {name, std::nullopt};
  }
  // The root namespace already ends in a slash; adding another would turn "chatter" into
  // "//chatter".
  const std::string ns_prefix = ns == "/" ? ns : ns + "/";
  std::string output = name[0] == '~' ? ns_prefix + node + name.substr(1) : name;
  size_t open = 0;
  // Each pass removes every occurrence of one substitution. The loop ends because the node name
  // and namespace were validated above and cannot bring in new braces.
  while ((open = output.find('{')) != std::string::npos) {
    const size_t close = output.find('}');
    const std::string substitution = output.substr(open, close - open + 1);
    std::string replacement;
    if (substitution == "{node}") {
      replacement = node;
    } else if (substitution == "{ns}" || substitution == "{namespace}") {
      replacement = ns;
    } else {
      // rcl offers no substitutions beyond these.
      return {
        "", RCLErrorBase(
              kRetUnknownSubstitution, "unknown substitution: " + substitution, kExpandTopicNameC,
              kLineUnknownSubstitution)};
    }
    replace_all(output, substitution, replacement);
  }
  // Tested after substitution, because "{ns}/chatter" starts relative but becomes
  // "/robot/chatter", which must not get the prefix again. "{node}/status" becomes "talker/status"
  // and does need it.
  if (output[0] != '/') {
    output = ns_prefix + output;
  }
  return {output, std::nullopt};
}

/// rcl_remap_first_match over one set of rules.
const Arguments::Remap * first_match(
  const Arguments & arguments, bool is_service, const std::string & name, const std::string & node,
  const std::string & ns)
{
  for (const auto & rule : arguments.remaps) {
    // These rules rename the node or its namespace, so they are not candidates for topic or
    // service names.
    if (rule.from == "__node" || rule.from == "__ns") {
      continue;
    }
    if (!(is_service ? rule.services : rule.topics)) {
      continue;
    }
    // A node prefix names the node as it is called after its own remapping.
    if (!rule.node.empty() && rule.node != node) {
      continue;
    }
    // The rule's left side is expanded like any other name, so a rule for "chatter" matches
    // "/robot/chatter" when the node is in "/robot". A left side that fails to expand is skipped
    // without an error. The first matching rule in list order wins.
    const Expansion match = expand(rule.from, node, ns);
    if (!match.error && match.name == name) {
      return &rule;
    }
  }
  return nullptr;
}

[[noreturn]] void throw_invalid_name(
  bool is_service, const std::string & name, const char * message, size_t index)
{
  if (is_service) {
    throw rclcpp::exceptions::InvalidServiceNameError(name.c_str(), message, index);
  }
  throw rclcpp::exceptions::InvalidTopicNameError(name.c_str(), message, index);
}

}  // namespace

// Returns null for a valid name; otherwise a literal describing the first problem, with index set
// to its position. Characters are checked before the leading digit, so "1-a" is reported for the
// '-' at index 1.
const char * node_name_problem(const std::string & name, size_t & index)
{
  index = 0;
  if (name.empty()) {
    return "node name must not be empty";
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (!is_alnum(name[i]) && name[i] != '_') {
      index = i;
      return "node name must not contain characters other than alphanumerics or '_'";
    }
  }
  if (is_digit(name[0])) {
    return "node name must not start with a number";
  }
  if (name.size() > 255) {
    index = 254;
    return "node name length should not exceed '255'";
  }
  return nullptr;
}

const char * namespace_problem(const std::string & ns, size_t & index)
{
  index = 0;
  // The root has to be accepted before the trailing slash test, which would reject it.
  if (ns == "/") {
    return nullptr;
  }
  if (ns.empty()) {
    return "namespace must not be empty";
  }
  if (ns[0] != '/') {
    return "namespace must be absolute, it must lead with a '/'";
  }
  if (ns.back() == '/') {
    index = ns.size() - 1;
    return "namespace must not end with a '/', unless only a '/'";
  }
  for (size_t i = 0; i < ns.size(); ++i) {
    if (!is_alnum(ns[i]) && ns[i] != '_' && ns[i] != '/') {
      index = i;
      return "namespace must not contain characters other than alphanumerics, '_', or '/'";
    }
  }
  // By now the characters are known to be valid, so only the token boundaries are left to check:
  // "/1abc" gives index 1.
  for (size_t i = 0; i + 1 < ns.size(); ++i) {
    if (ns[i] == '/' && ns[i + 1] == '/') {
      index = i + 1;
      return "namespace must not contain repeated '/'";
    }
    if (ns[i] == '/' && is_digit(ns[i + 1])) {
      index = i + 1;
      return "namespace must not have a token that starts with a number";
    }
  }
  if (ns.size() > 245) {
    index = 244;
    // (sic) rmw stringifies a macro it never defines
    return "namespace should not exceed 'RMW_NAMESPACE_MAX_NAME_LENGTH'";
  }
  return nullptr;
}

// Reports failure through result.error instead of throwing; name is filled only on success.
// name_invalid separates faults in the topic or service name from faults in the node name or
// namespace.
ResolveResult resolve_name(
  const RemapSources & remaps, const std::string & name, const std::string & node_name,
  const std::string & node_namespace, bool is_service, bool only_expand)
{
  ResolveResult result;
  Expansion expanded = expand(name, node_name, node_namespace);
  if (!expanded.error && !only_expand) {
    const Arguments::Remap * rule = nullptr;
    for (const Arguments * arguments : {remaps.local, remaps.global}) {
      // Global rules are consulted only when no local rule matched. Either source may be null.
      if (rule == nullptr && arguments != nullptr) {
        rule = first_match(*arguments, is_service, expanded.name, node_name, node_namespace);
      }
    }
    if (rule != nullptr) {
      // The target is expanded in the same context but not matched against the rules again, so
      // remaps do not chain: with a to b and b to c, "a" ends as b.
      expanded = expand(rule->to, node_name, node_namespace);
    }
  }
  if (expanded.error) {
    result.error = expanded.error;
    result.name_invalid =
      expanded.error->ret == kRetTopicNameInvalid || expanded.error->ret == kRetUnknownSubstitution;
  } else if (const auto problem = full_name_problem(expanded.name)) {
    result.error = rclcpp::exceptions::RCLErrorBase(
      kRetTopicNameInvalid, problem->message, kNodeResolveNameC, kLineFullNameInvalid);
    result.name_invalid = true;
  } else {
    result.name = expanded.name;
    return result;
  }
  // Done last, since name_invalid above is worked out from the topic code. An unknown substitution
  // keeps its own code for services as well.
  if (is_service && result.error->ret == kRetTopicNameInvalid) {
    result.error->ret = kRetServiceNameInvalid;
  }
  return result;
}

std::string resolve_entity_name(
  const RemapSources & remaps, const std::string & name, const std::string & node_name,
  const std::string & node_namespace, bool is_service, const char * entity)
{
  ResolveResult resolved = resolve_name(remaps, name, node_name, node_namespace, is_service, false);
  if (!resolved.error) {
    return resolved.name;
  }
  const std::string prefix = std::string("could not create ") + entity;
  // A bad node name or namespace is not a fault of the entity's name, so the error is thrown
  // directly with the prefix.
  if (!resolved.name_invalid) {
    rclcpp::exceptions::throw_from_rcl_error(*resolved.error, prefix);
  }
  // rclcpp explains a bad name by expanding the name it was given; that throws unless only the
  // remapped name is at fault, and it clears rcl's error first.
  rclcpp::expand_topic_or_service_name(name, node_name, node_namespace, is_service);
  rclcpp::exceptions::RCLErrorBase unset(
    is_service ? kRetServiceNameInvalid : kRetTopicNameInvalid, "", "", 0);
  // Reached when the given name expands properly but its remapped form is invalid. The error keeps
  // the matching invalid-name code, while its text no longer says what was wrong with the remap
  // target.
  unset.formatted_message = "error not set";
  rclcpp::exceptions::throw_from_rcl_error(unset, prefix);
}

}  // namespace detail

// Applies no remap rules. is_service does not affect the expansion, only which exception type
// reports a bad name.
std::string expand_topic_or_service_name(
  const std::string & name, const std::string & node_name, const std::string & namespace_,
  bool is_service)
{
  const detail::Expansion expanded = detail::expand(name, node_name, namespace_);
  size_t index = 0;
  if (expanded.error) {
    switch (expanded.error->ret) {
      case detail::kRetTopicNameInvalid:
      case detail::kRetUnknownSubstitution:
        if (const auto problem = detail::topic_name_problem(name)) {
          detail::throw_invalid_name(is_service, name, problem->message, problem->index);
        }
        // An unknown substitution such as "{foo}" is well formed, so the lookup above finds no
        // problem and this generic error is thrown instead.
        throw std::runtime_error("topic name unexpectedly valid");
      // The problem is looked up first: it sets the index the error points at.
      case detail::kRetNodeInvalidName: {
        const char * problem = detail::node_name_problem(node_name, index);
        throw rclcpp::exceptions::InvalidNodeNameError(node_name.c_str(), problem, index);
      }
      case detail::kRetNodeInvalidNamespace: {
        const char * problem = detail::namespace_problem(namespace_, index);
        throw rclcpp::exceptions::InvalidNamespaceError(namespace_.c_str(), problem, index);
      }
      // expand() currently produces just the four codes handled above, so this covers a code added
      // to it later.
      default:
        rclcpp::exceptions::throw_from_rcl_error(*expanded.error);
    }
  }
  if (const auto problem = detail::full_name_problem(expanded.name)) {
    // Passes the expanded name, not the one given, because the index counts characters in the
    // expanded text.
    detail::throw_invalid_name(is_service, expanded.name, problem->message, problem->index);
  }
  return expanded.name;
}

}  // namespace rclcpp
