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

#ifndef ROS2_COMPAT__TOOLS__ARG_PARSER_HPP_
#define ROS2_COMPAT__TOOLS__ARG_PARSER_HPP_

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ros2cli
{

/// A command-line mistake: argparse prints `usage`, then "<prog>: error: <message>", exit 2.
struct UsageError
{
  std::string usage;
  std::string prog;
  std::string message;
};

/// The help text was asked for (-h) or a command was given without its verb: print, exit 0.
struct HelpRequested
{
  std::string text;
};

struct Option
{
  std::vector<std::string> flags;  // e.g. {"-a", "--all"}
  std::string dest;                // e.g. "all"
  std::string metavar;             // empty for a flag that takes no value
  std::string help;
  std::string type;        // "", "float" or "positive_float"
  std::string nargs = "";  // "" for one value, "1" or "+" for a list (Arguments::lists)
};

struct Positional
{
  std::string name;
  bool optional = false;
  std::string default_value;
  std::string help;
  bool one_or_more = false;  // nargs='+': the values go to Arguments::lists
};

/// The values a parse produced; flags are "1" when given.
struct Arguments
{
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> lists;  // nargs options and positionals
  std::vector<std::string> extras;                        // unrecognized, reported by the top level
  std::string command;  // the chosen sub-command, if the parser has commands

  bool flag(const std::string & dest) const { return values.count(dest) != 0; }
  std::string get(const std::string & dest, const std::string & fallback = "") const
  {
    auto it = values.find(dest);
    return it == values.end() ? fallback : it->second;
  }
};

/// One level of the `ros2` command line, formatted and parsed as Python's argparse does it
/// (80 columns, abbreviations of long options, options anywhere, unknown ones left over).
class Parser
{
public:
  Parser(std::string prog, std::string description);

  void add_option(Option option);
  void add_positional(Positional positional);
  /// Sub-commands, shown under a "Commands:" heading; `metavar` is the argparse dest text.
  void set_commands(std::vector<std::pair<std::string, std::string>> commands, std::string metavar);
  void set_epilog(std::string epilog) { epilog_ = std::move(epilog); }

  const std::string & prog() const { return prog_; }
  std::string usage() const;
  std::string help() const;

  /// Parses the arguments of this level. With commands, parsing stops at the command and
  /// `rest` receives what follows it.
  Arguments parse(const std::vector<std::string> & args, std::vector<std::string> * rest) const;

  [[noreturn]] void error(const std::string & message) const;

private:
  std::string option_usage(const Option & option) const;
  std::string positional_usage(const Positional & positional) const;
  const Option * find_option(const std::string & flag) const;

  std::string prog_;
  std::string description_;
  std::string epilog_;
  std::vector<Option> options_;
  std::vector<Positional> positionals_;
  std::vector<std::pair<std::string, std::string>> commands_;
  std::string commands_metavar_;
};

}  // namespace ros2cli

#endif  // ROS2_COMPAT__TOOLS__ARG_PARSER_HPP_
