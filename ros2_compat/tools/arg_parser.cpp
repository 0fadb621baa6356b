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

#include "arg_parser.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ros2cli
{

namespace
{

// argparse formats for the terminal width less two; without a terminal that is 80.
constexpr size_t kWidth = 78;
// This caps the column where help texts start. help() uses a smaller column when each invocation
// is short enough.
constexpr size_t kMaxHelpPosition = 24;

// Splits at runs of whitespace, so leading, trailing and repeated blanks leave no empty words, and
// a blank text gives an empty list.
std::vector<std::string> split_words(const std::string & text)
{
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
  return words;
}

std::string join(const std::vector<std::string> & parts, const std::string & sep)
{
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    out += (i ? sep : "") + parts[i];
  }
  return out;
}

// argparse's get_lines(): greedy wrapping of usage parts.
std::vector<std::string> wrap_parts(
  const std::vector<std::string> & parts, const std::string & indent, const std::string * prefix)
{
  std::vector<std::string> lines;
  std::vector<std::string> line;
  // line_len is the printed length of the line so far. It starts one short because each part adds
  // a separating space and the first part has none: "usage: " gives 6, and adding "ros2" gives 6 +
  // 4 + 1 = 11, the length of "usage: ros2".
  size_t line_len = (prefix ? prefix->size() : indent.size()) - 1;
  for (const auto & part : parts) {
    // The check for an empty line lets a part wider than the limit have a line of its own instead
    // of first pushing out an empty one.
    if (line_len + 1 + part.size() > kWidth && !line.empty()) {
      lines.push_back(indent + join(line, " "));
      line.clear();
      line_len = indent.size() - 1;
    }
    line.push_back(part);
    line_len += part.size() + 1;
  }
  if (!line.empty()) {
    lines.push_back(indent + join(line, " "));
  }
  // The caller prints the prefix itself, so the first line loses its indent. The later lines keep
  // it and align under the first part after the program name.
  if (prefix && !lines.empty()) {
    lines[0] = lines[0].substr(indent.size());
  }
  return lines;
}

// Greedy word wrap. Whitespace in the text, newlines included, collapses to single spaces, a word
// longer than width stays whole on its own line, and an empty text gives no lines.
std::vector<std::string> wrap_text(const std::string & text, size_t width)
{
  std::vector<std::string> lines;
  std::string line;
  for (const auto & word : split_words(text)) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

bool is_positive_float(const std::string & text)
{
  char * end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "5x" fails. The check for an empty text is needed because
  // strtod stops at the terminator there too. NaN fails because it does not compare greater than
  // zero.
  return !text.empty() && end && *end == '\0' && value > 0.0;
}

bool is_float(const std::string & text)
{
  char * end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

// What argparse takes for an option rather than a value (negative numbers are values).
bool looks_like_option(const std::string & arg)
{
  return arg.size() > 1 && arg[0] == '-' && !is_float(arg);
}

// "METAVAR", or for nargs='+' "METAVAR [METAVAR ...]".
std::string option_values(const Option & option)
{
  if (option.nargs == "+") {
    return option.metavar + " [" + option.metavar + " ...]";
  }
  return option.metavar;
}

}  // namespace

Parser::Parser(std::string prog, std::string description)
: prog_(std::move(prog)), description_(std::move(description))
{
  // Help is registered before the caller's options, so it comes first in the usage and in the
  // option list. parse() recognises it by its dest, "help", and throws instead of storing a value.
  options_.push_back(Option{{"-h", "--help"}, "help", "", "show this help message and exit", ""});
}

void Parser::add_option(Option option) { options_.push_back(std::move(option)); }

void Parser::add_positional(Positional positional)
{
  positionals_.push_back(std::move(positional));
}

// Once the list is not empty, parse() takes the first argument after all the positionals as a
// command and stops there.
void Parser::set_commands(
  std::vector<std::pair<std::string, std::string>> commands, std::string metavar)
{
  commands_ = std::move(commands);
  commands_metavar_ = std::move(metavar);
}

// Shows only the first flag, in brackets, as in "[-r RATE]". help() lists all the flags of an
// option.
std::string Parser::option_usage(const Option & option) const
{
  std::string part = option.flags.front();
  if (!option.metavar.empty()) {
    part += " " + option_values(option);
  }
  return "[" + part + "]";
}

std::string Parser::positional_usage(const Positional & positional) const
{
  return positional.optional ? "[" + positional.name + "]" : positional.name;
}

std::string Parser::usage() const
{
  const std::string prefix = "usage: ";
  std::vector<std::string> opt_parts;
  for (const auto & option : options_) {
    opt_parts.push_back(option_usage(option));
  }
  std::vector<std::string> pos_parts;
  for (const auto & positional : positionals_) {
    pos_parts.push_back(positional_usage(positional));
    // The repeat is a separate part, so that a line may break between "name" and "[name ...]".
    if (positional.one_or_more) {
      pos_parts.push_back("[" + positional.name + " ...]");
    }
  }
  if (!commands_.empty()) {
    // The metavar is split into words for the same reason: each word can move to the next line on
    // its own.
    auto words = split_words(commands_metavar_ + " ...");
    pos_parts.insert(pos_parts.end(), words.begin(), words.end());
  }
  std::vector<std::string> all{prog_};
  all.insert(all.end(), opt_parts.begin(), opt_parts.end());
  all.insert(all.end(), pos_parts.begin(), pos_parts.end());
  const std::string one_line = join(all, " ");
  if (prefix.size() + one_line.size() <= kWidth) {
    return prefix + one_line + "\n";
  }
  // Continuation lines start under the first part after the program name. For "ros2" that is 7 + 4
  // + 1 = 12 spaces.
  const std::string indent(prefix.size() + prog_.size() + 1, ' ');
  std::vector<std::string> first{prog_};
  std::vector<std::string> lines;
  // With options present, the positionals are wrapped separately and so start on a fresh line.
  // Without options they follow the program name directly.
  if (!opt_parts.empty()) {
    first.insert(first.end(), opt_parts.begin(), opt_parts.end());
    lines = wrap_parts(first, indent, &prefix);
    auto more = wrap_parts(pos_parts, indent, nullptr);
    lines.insert(lines.end(), more.begin(), more.end());
  } else {
    first.insert(first.end(), pos_parts.begin(), pos_parts.end());
    lines = wrap_parts(first, indent, &prefix);
  }
  return prefix + join(lines, "\n") + "\n";
}

std::string Parser::help() const
{
  std::string out = usage() + "\n";
  if (!description_.empty()) {
    out += description_ + "\n\n";
  }
  auto format_entry =
    [](const std::string & invocation, const std::string & help, size_t help_position) {
      std::string text = "  " + invocation;
      const auto help_lines = wrap_text(help, kWidth - help_position);
      // The help text shares the line only if at least two spaces fit before its column. At column
      // 24 an invocation of 20 characters still fits (2 + 20 + 2), while one of 21 sends the help
      // text to the next line.
      if (text.size() + 2 <= help_position) {
        text += std::string(help_position - text.size(), ' ');
      } else {
        text += "\n" + std::string(help_position, ' ');
      }
      for (size_t i = 0; i < help_lines.size(); ++i) {
        text += (i ? "\n" + std::string(help_position, ' ') : "") + help_lines[i];
      }
      return text + "\n";
    };
  std::vector<std::pair<std::string, std::string>> positional_entries;
  for (const auto & positional : positionals_) {
    positional_entries.emplace_back(positional.name, positional.help);
  }
  std::vector<std::pair<std::string, std::string>> option_entries;
  for (const auto & option : options_) {
    std::vector<std::string> forms;
    for (const auto & flag : option.flags) {
      // The value is repeated after each flag, giving "-r RATE, --rate RATE".
      forms.push_back(option.metavar.empty() ? flag : flag + " " + option_values(option));
    }
    option_entries.emplace_back(join(forms, ", "), option.help);
  }
  size_t longest = 0;
  for (const auto * entries : {&positional_entries, &option_entries}) {
    for (const auto & entry : *entries) {
      longest = std::max(longest, entry.first.size() + 2);
    }
  }
  if (!commands_.empty()) {
    longest = std::max(longest, commands_metavar_.size() + 2);
  }
  // The entry sizes already include the two-space indent, and two more make the gap. With only
  // "-h, --help" the longest is 10 + 2 = 12, so the help text starts at column 14.
  const size_t help_position = std::min(longest + 2, kMaxHelpPosition);
  if (!positional_entries.empty()) {
    out += "positional arguments:\n";
    for (const auto & entry : positional_entries) {
      out += format_entry(entry.first, entry.second, help_position);
    }
    out += "\n";
  }
  out += "options:\n";
  for (const auto & entry : option_entries) {
    out += format_entry(entry.first, entry.second, help_position);
  }
  if (!commands_.empty()) {
    // Command descriptions line up two spaces after the longest name. They are neither wrapped nor
    // limited by the help column.
    size_t name_width = 0;
    for (const auto & command : commands_) {
      name_width = std::max(name_width, command.first.size());
    }
    out += "\nCommands:\n";
    for (const auto & command : commands_) {
      out += "  " + command.first + std::string(name_width - command.first.size() + 2, ' ') +
             command.second + "\n";
    }
    out += "\n  " + commands_metavar_ + "\n";
  }
  if (!epilog_.empty()) {
    out += "\n" + epilog_ + "\n";
  }
  return out;
}

// Never returns. parse() and find_option() rely on this and carry on after a call as if the bad
// case were excluded.
void Parser::error(const std::string & message) const { throw UsageError{usage(), prog_, message}; }

// Exact matches are searched through all options first, so a flag that is also the start of a
// longer one is not ambiguous. Returns null for an unknown flag. The pointer refers into options_
// and may dangle once another option is added.
const Option * Parser::find_option(const std::string & flag) const
{
  for (const auto & option : options_) {
    for (const auto & f : option.flags) {
      if (f == flag) {
        return &option;
      }
    }
  }
  // Unique prefixes of long options are accepted, as argparse does.
  if (flag.rfind("--", 0) != 0) {
    return nullptr;
  }
  const Option * match = nullptr;
  std::vector<std::string> candidates;
  for (const auto & option : options_) {
    for (const auto & f : option.flags) {
      if (f.rfind("--", 0) == 0 && f.rfind(flag, 0) == 0) {
        match = &option;
        candidates.push_back(f);
      }
    }
  }
  // Flags are counted, not options, so two matching long flags of the same option are ambiguous as
  // well.
  if (candidates.size() > 1) {
    error("ambiguous option: " + flag + " could match " + join(candidates, ", "));
  }
  return match;
}

// Walks the arguments once: options are stored under their dest and positionals under their name,
// in the order they were added, while what fits nowhere goes to extras. Bad input throws
// UsageError and a help flag throws HelpRequested, so no partial result reaches the caller. rest
// may be null.
Arguments Parser::parse(
  const std::vector<std::string> & args, std::vector<std::string> * rest) const
{
  Arguments result;
  size_t next_positional = 0;
  bool only_positionals = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string & arg = args[i];
    // The first "--" is dropped and ends option parsing. A second one is then an ordinary value.
    if (!only_positionals && arg == "--") {
      only_positionals = true;
      continue;
    }
    const bool is_option = !only_positionals && looks_like_option(arg);
    if (is_option) {
      std::string flag = arg;
      std::string inline_value;
      bool has_inline_value = false;
      const size_t eq = arg.find('=');
      // Only the first '=' splits, so "--rate=a=b" gives the flag "--rate" and the value "a=b".
      if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        flag = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
        has_inline_value = true;
      }
      const Option * option = find_option(flag);
      if (option == nullptr && arg.rfind("--", 0) != 0 && arg.size() > 2) {
        // "-ac": a cluster of single-letter flags, or "-r5": a short option with its value.
        const Option * first = find_option(arg.substr(0, 2));
        // A first letter that takes a value claims the rest of the argument, even if those
        // characters are flags themselves.
        if (first != nullptr && !first->metavar.empty()) {
          option = first;
          flag = arg.substr(0, 2);
          inline_value = arg.substr(2);
          has_inline_value = true;
        } else if (first != nullptr) {
          // Each letter is checked before any is stored, so one unknown or value-taking letter
          // leaves the result untouched and the whole argument goes to extras.
          bool all_flags = true;
          for (size_t k = 1; k < arg.size(); ++k) {
            const Option * o = find_option(std::string("-") + arg[k]);
            all_flags = all_flags && o != nullptr && o->metavar.empty();
          }
          if (all_flags) {
            for (size_t k = 1; k < arg.size(); ++k) {
              const Option * o = find_option(std::string("-") + arg[k]);
              if (o->dest == "help") {
                throw HelpRequested{help()};
              }
              result.values[o->dest] = "1";
            }
            continue;
          }
        }
      }
      if (option == nullptr) {
        // Only the option itself is set aside. A word after it is handled by the next round as a
        // positional or a command.
        result.extras.push_back(arg);
        continue;
      }
      if (option->dest == "help") {
        throw HelpRequested{help()};
      }
      if (option->metavar.empty()) {
        // Tests the marker and not the text, so that "--once=" is rejected too.
        if (has_inline_value) {
          error(
            "argument " + join(option->flags, "/") + ": ignored explicit argument '" +
            inline_value + "'");
        }
        result.values[option->dest] = "1";
        continue;
      }
      if (!option->nargs.empty()) {
        const bool many = option->nargs == "+";
        std::vector<std::string> list;
        if (has_inline_value) {
          list.push_back(inline_value);
        }
        // Without "+", the loop stops after one value. A value given with '=' is the only one, and
        // later words are left for the main loop.
        while (!has_inline_value && (many || list.empty()) && i + 1 < args.size() &&
               !looks_like_option(args[i + 1])) {
          list.push_back(args[++i]);
        }
        if (list.empty()) {
          error(
            "argument " + join(option->flags, "/") +
            (many ? ": expected at least one argument" : ": expected 1 argument"));
        }
        // values holds the first entry and lists holds all of them. Repeating the option replaces
        // both.
        result.values[option->dest] = list.front();
        result.lists[option->dest] = list;
        continue;
      }
      std::string value;
      if (has_inline_value) {
        value = inline_value;
      } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
        value = args[++i];
      } else {
        error("argument " + join(option->flags, "/") + ": expected one argument");
      }
      // Negative numbers do not look like options, so "-5" is taken as the value and is rejected
      // here by type, not as a missing argument.
      if (option->type == "positive_float" && !is_positive_float(value)) {
        error(
          "argument " + join(option->flags, "/") + ": invalid positive_float value: '" + value +
          "'");
      }
      if (option->type == "float" && !is_float(value)) {
        error("argument " + join(option->flags, "/") + ": invalid float value: '" + value + "'");
      }
      result.values[option->dest] = value;
      continue;
    }
    // Commands are considered only after every positional, optional ones included, has been
    // filled.
    if (!commands_.empty() && next_positional >= positionals_.size()) {
      const bool known = std::any_of(
        commands_.begin(), commands_.end(), [&](const auto & c) { return c.first == arg; });
      if (!known) {
        std::vector<std::string> quoted;
        for (const auto & command : commands_) {
          quoted.push_back("'" + command.first + "'");
        }
        error(
          "argument " + commands_metavar_ + ": invalid choice: '" + arg + "' (choose from " +
          join(quoted, ", ") + ")");
      }
      result.command = arg;
      // Everything after the command is handed over unparsed: for {"-v", "list", "-t"} the command
      // is at index 1 and rest becomes {"-t"}.
      if (rest) {
        rest->assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      }
      break;
    }
    if (next_positional < positionals_.size() && positionals_[next_positional].one_or_more) {
      // A run of values; the next option or the end of the arguments closes it.
      const std::string & name = positionals_[next_positional].name;
      result.lists[name].push_back(arg);
      result.values[name] = result.lists[name].front();
      // Closing the run moves on to the next positional. Without it, the check after the loop
      // would report this one as missing. After "--", words that look like options belong to the
      // run, so only the end of the arguments closes it.
      if (
        only_positionals ? i + 1 >= args.size()
                         : i + 1 >= args.size() || looks_like_option(args[i + 1])) {
        ++next_positional;
      }
    } else if (next_positional < positionals_.size()) {
      result.values[positionals_[next_positional++].name] = arg;
    } else {
      result.extras.push_back(arg);
    }
  }
  std::vector<std::string> missing;
  for (size_t k = next_positional; k < positionals_.size(); ++k) {
    if (positionals_[k].optional) {
      // An optional positional without a default gets no entry in values.
      if (!positionals_[k].default_value.empty()) {
        result.values[positionals_[k].name] = positionals_[k].default_value;
      }
    } else {
      missing.push_back(positionals_[k].name);
    }
  }
  // All missing names are collected first, so that one error reports them together. A missing
  // command is not an error here.
  if (!missing.empty()) {
    error("the following arguments are required: " + join(missing, ", "));
  }
  return result;
}

}  // namespace ros2cli
