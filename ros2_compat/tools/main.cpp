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

// The `ros2` command-line substitute: the graph, lifecycle and parameter verbs of ros2cli, with
// its texts, streams and exit statuses.

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "arg_parser.hpp"
#include "daemon.hpp"
#include "verbs.hpp"

namespace
{

using ros2cli::Option;
using ros2cli::Parser;
using ros2cli::Positional;

// Help text of --spin-time. The two literals are joined at compile time, so the space before the
// first closing quote is what separates the words.
const char * const kStrategyNote =
  "Spin time in seconds to wait for discovery (only applies when not using an already running "
  "daemon)";

// Registers the discovery options shared by the verbs that look at the graph. The second field of
// each Option is the key under which a verb reads the result back, for example
// args.get("spin_time") in the param verbs, so renaming a key here means changing its readers too.
// The daemon verbs and service type, find and call do without these options.
void add_strategy_arguments(Parser & parser)
{
  // This is the one option of the three that takes a value, hence the metavar and the converter
  // name. The other two leave both empty and are plain switches.
  parser.add_option(
    Option{{"--spin-time"}, "spin_time", "SPIN_TIME", kStrategyNote, "positive_float"});
  parser.add_option(
    Option{{"-s", "--use-sim-time"}, "use_sim_time", "", "Enable ROS simulation time", ""});
  parser.add_option(
    Option{{"--no-daemon"}, "no_daemon", "", "Do not spawn nor use an already running daemon", ""});
}

// Builds the closing hint of a command list from the program name so far: "ros2 node" gives "Call
// `ros2 node <command> -h` for more detailed usage."
std::string commands_metavar(const std::string & prog)
{
  return "Call `" + prog + " <command> -h` for more detailed usage.";
}

// First of three parser levels: this one finds the command, command_parser() the verb and
// verb_parser() the verb's own arguments. The command table is wider than what run() carries out:
// extension_points, extensions, interface, launch, pkg and run are listed here but end in run()'s
// "not part of" message.
Parser top_parser()
{
  Parser parser("ros2", "ros2 is an extensible command-line tool for ROS 2.");
  parser.add_option(Option{
    {"--use-python-default-buffering"},
    "use_python_default_buffering",
    "",
    "Do not force line buffering in stdout and instead use the python default buffering, "
    "which might be affected by PYTHONUNBUFFERED/-u and depends on whatever stdout is "
    "interactive or not",
    ""});
  parser.set_commands(
    {
      {"daemon", "Various daemon related sub-commands"},
      {"extension_points", "List extension points"},
      {"extensions", "List extensions"},
      {"interface", "Show information about ROS interfaces"},
      {"launch", "Run a launch file"},
      {"lifecycle", "Various lifecycle related sub-commands"},
      {"node", "Various node related sub-commands"},
      {"param", "Various param related sub-commands"},
      {"pkg", "Various package related sub-commands"},
      {"run", "Run a package specific executable"},
      {"service", "Various service related sub-commands"},
      {"topic", "Various topic related sub-commands"},
    },
    commands_metavar("ros2"));
  return parser;
}

// Second level: finds the verb of a command. It has no branch for an unknown command, since run()
// has already turned those away, and whatever matches no test is treated as service. Options added
// here stand before the verb, as in `ros2 topic --include-hidden-topics list`, and so land in the
// command's Arguments rather than the verb's.
Parser command_parser(const std::string & command)
{
  const std::string prog = "ros2 " + command;
  if (command == "daemon") {
    Parser parser(prog, "Various daemon related sub-commands");
    parser.set_commands(
      {
        {"start", "Start the daemon if it isn't running"},
        {"status", "Output the status of the daemon"},
        {"stop", "Stop the daemon if it is running"},
      },
      commands_metavar(prog));
    return parser;
  }
  if (command == "node") {
    Parser parser(prog, "Various node related sub-commands");
    parser.set_commands(
      {{"info", "Output information about a node"}, {"list", "Output a list of available nodes"}},
      commands_metavar(prog));
    return parser;
  }
  if (command == "lifecycle") {
    Parser parser(prog, "Various lifecycle related sub-commands");
    parser.set_commands(
      {
        {"get", "Get lifecycle state for one or more nodes"},
        {"list", "Output a list of available transitions"},
        {"nodes", "Output a list of nodes with lifecycle"},
        {"set", "Trigger lifecycle state transition"},
      },
      commands_metavar(prog));
    return parser;
  }
  // The table names seven verbs, of which run() carries out describe, get, list and set. The
  // others are refused there before a verb parser is built.
  if (command == "param") {
    Parser parser(prog, "Various param related sub-commands");
    parser.set_commands(
      {
        {"delete", "Delete parameter"},
        {"describe", "Show descriptive information about declared parameters"},
        {"dump", "Show all of the parameters of a node in a YAML file format"},
        {"get", "Get parameter"},
        {"list", "Output a list of available parameters"},
        {"load", "Load parameter file for a node"},
        {"set", "Set parameter"},
      },
      commands_metavar(prog));
    return parser;
  }
  if (command == "topic") {
    Parser parser(prog, "Various topic related sub-commands");
    // run() has to read this flag from the command's Arguments and pass it to topic_list()
    // separately, because the verb's Arguments do not hold it.
    parser.add_option(Option{
      {"--include-hidden-topics"},
      "include_hidden_topics",
      "",
      "Consider hidden topics as well",
      ""});
    parser.set_commands(
      {
        {"bw", "Display bandwidth used by topic"},
        {"delay", "Display delay of topic from timestamp in header"},
        {"echo", "Output messages from a topic"},
        {"find", "Output a list of available topics of a given type"},
        {"hz", "Print the average publishing rate to screen"},
        {"info", "Print information about a topic"},
        {"list", "Output a list of available topics"},
        {"pub", "Publish a message to a topic"},
        {"type", "Print a topic's type"},
      },
      commands_metavar(prog));
    return parser;
  }
  // Only service is left at this point. Its hidden flag travels like the one of topic, as an extra
  // argument to service_list(), service_type() and service_find().
  Parser parser(prog, "Various service related sub-commands");
  parser.add_option(Option{
    {"--include-hidden-services"},
    "include_hidden_services",
    "",
    "Consider hidden services as well",
    ""});
  parser.set_commands(
    {
      {"call", "Call a service"},
      {"find", "Output a list of available services of a given type"},
      {"list", "Output a list of available services"},
      {"type", "Output a service's type"},
    },
    commands_metavar(prog));
  return parser;
}

// Parser of one param verb. It expects list, get, set or describe, which run() checks first:
// another verb would get the description of describe together with the positionals of set.
Parser param_verb_parser(const std::string & verb)
{
  const std::string prog = "ros2 param " + verb;
  // Built once because all four verbs take it, each at its own place in the order of registration.
  const Option hidden_nodes{
    {"--include-hidden-nodes"}, "include_hidden_nodes", "", "Consider hidden nodes as well", ""};
  if (verb == "list") {
    Parser parser(prog, "Output a list of available parameters");
    add_strategy_arguments(parser);
    // The true makes the node name optional. param_list() tests whether a value is present and
    // goes through all the nodes it finds when there is none.
    parser.add_positional(Positional{"node_name", true, "", "Name of the ROS node"});
    // The trailing "1" asks for exactly one value. param_list() uses flag("filter") to see whether
    // the option was given and get("filter") for the pattern itself.
    parser.add_option(Option{
      {"--filter"},
      "filter",
      "FILTER",
      "Only parameters matching the regex expression will be showed. Supports `re` regex "
      "syntax.",
      "",
      "1"});
    parser.add_option(hidden_nodes);
    // With "+" the option takes one or more values, so param_list() finds them in args.lists and
    // not in args.values.
    parser.add_option(Option{
      {"--param-prefixes"},
      "param_prefixes",
      "PARAM_PREFIXES",
      "Only list parameters with the provided prefixes",
      "",
      "+"});
    parser.add_option(
      Option{{"--param-type"}, "param_type", "", "Print parameter types with parameter names", ""});
    return parser;
  }
  // The last arm stands for describe, as list has already returned above.
  const char * description = verb == "get"   ? "Get parameter"
                             : verb == "set" ? "Set parameter"
                                             : "Show descriptive information about declared "
                                               "parameters";
  Parser parser(prog, description);
  add_strategy_arguments(parser);
  parser.add_positional(Positional{"node_name", false, "", "Name of the ROS node"});
  parser.add_option(hidden_nodes);
  if (verb == "describe") {
    // The final true lets this positional repeat, and param_describe() reads the names from
    // args.lists. The early return keeps the single parameter_name below out of this parser.
    parser.add_positional(
      Positional{"parameter_names", false, "", "Names of the parameters", true});
    return parser;
  }
  // Positionals are matched in the order they are added, so for set the value has to be registered
  // after the name: `ros2 param set /node name value`.
  parser.add_positional(Positional{"parameter_name", false, "", "Name of the parameter"});
  if (verb == "get") {
    parser.add_option(Option{{"--hide-type"}, "hide_type", "", "Hide the type information", ""});
  } else {
    parser.add_positional(Positional{"value", false, "", "Value of the parameter"});
  }
  return parser;
}

// Third level: builds the parser for one command and verb pair. The order of the tests matters,
// because a specific pair such as topic list comes before the branch that takes the rest of the
// same command. What passes every command test belongs to service. The function reports no unknown
// verb itself and relies on the parsing and checks done in run().
Parser verb_parser(const std::string & command, const std::string & verb)
{
  const std::string prog = "ros2 " + command + " " + verb;
  if (command == "param") {
    return param_verb_parser(verb);
  }
  if (command == "daemon") {
    const char * description = verb == "start"    ? "Start the daemon if it isn't running"
                               : verb == "status" ? "Output the status of the daemon"
                                                  : "Stop the daemon if it is running";
    Parser parser(prog, description);
    if (verb == "start") {
      parser.add_option(Option{{"--debug", "-d"}, "debug", "", "Print debug messages", ""});
    }
    return parser;
  }
  if (command == "topic" && verb == "list") {
    Parser parser(prog, "Output a list of available topics");
    add_strategy_arguments(parser);
    parser.add_option(
      Option{{"-t", "--show-types"}, "show_types", "", "Additionally show the topic type", ""});
    parser.add_option(Option{
      {"-c", "--count-topics"},
      "count_topics",
      "",
      "Only display the number of topics discovered",
      ""});
    return parser;
  }
  // Reached for echo alone, since run() lets only list and echo through for topic.
  if (command == "topic") {
    Parser parser(prog, "Output messages from a topic");
    add_strategy_arguments(parser);
    parser.add_positional(
      Positional{"topic_name", false, "", "Name of the ROS topic to listen to (e.g. '/chatter')"});
    parser.add_positional(
      Positional{"message_type", true, "", "Type of the ROS message (e.g. 'std_msgs/msg/String')"});
    parser.add_option(
      Option{{"--once"}, "once", "", "Print the first message received and then exit.", ""});
    return parser;
  }
  if (command == "node" && verb == "list") {
    Parser parser(prog, "Output a list of available nodes");
    add_strategy_arguments(parser);
    parser.add_option(Option{{"-a", "--all"}, "all", "", "Display all nodes even hidden ones", ""});
    parser.add_option(Option{
      {"-c", "--count-nodes"},
      "count_nodes",
      "",
      "Only display the number of nodes discovered",
      ""});
    return parser;
  }
  // The arguments of node info are still parsed before run() turns the verb down, whereas refused
  // param and topic verbs never get this far.
  if (command == "node") {
    Parser parser(prog, "Output information about a node");
    add_strategy_arguments(parser);
    parser.add_positional(Positional{"node_name", false, "", "Node name to request information"});
    parser.add_option(Option{
      {"--include-hidden"},
      "include_hidden",
      "",
      "Display hidden topics, services, and actions as well",
      ""});
    return parser;
  }
  if (command == "lifecycle" && verb == "nodes") {
    Parser parser(prog, "Output a list of nodes with lifecycle");
    add_strategy_arguments(parser);
    parser.add_option(Option{{"-a", "--all"}, "all", "", "Display all nodes even hidden ones", ""});
    parser.add_option(Option{
      {"-c", "--count-nodes"},
      "count_nodes",
      "",
      "Only display the number of nodes discovered",
      ""});
    return parser;
  }
  if (command == "lifecycle") {
    const char * description = verb == "get"   ? "Get lifecycle state for one or more nodes"
                               : verb == "set" ? "Trigger lifecycle state transition"
                                               : "Output a list of available transitions";
    const char * node_help = verb == "get"   ? "Name of the ROS node to get lifecycle state"
                             : verb == "set" ? "Name of the ROS node"
                                             : "Name of the ROS node to get transitions";
    Parser parser(prog, description);
    add_strategy_arguments(parser);
    // The node name is optional for get only. Without it, lifecycle_get() asks each lifecycle node
    // it finds and prefixes every line with the node's name.
    parser.add_positional(Positional{"node_name", verb == "get", "", node_help});
    parser.add_option(Option{
      {"--include-hidden-nodes"}, "include_hidden_nodes", "", "Consider hidden nodes as well", ""});
    if (verb == "set") {
      parser.add_positional(Positional{"transition", false, "", "The lifecycle transition"});
    }
    if (verb == "list") {
      // Here "all" selects the whole transition graph instead of the transitions available now. In
      // node list and lifecycle nodes the same key means hidden nodes.
      parser.add_option(Option{{"-a", "--all"}, "all", "", "Display all existing transitions", ""});
    }
    return parser;
  }
  // From here on the command can only be service, so the tests look at the verb alone.
  if (verb == "list") {
    Parser parser(prog, "Output a list of available services");
    add_strategy_arguments(parser);
    parser.add_option(
      Option{{"-t", "--show-types"}, "show_types", "", "Additionally show the service type", ""});
    parser.add_option(Option{
      {"-c", "--count-services"},
      "count_services",
      "",
      "Only display the number of services discovered",
      ""});
    return parser;
  }
  if (verb == "type") {
    Parser parser(prog, "Output a service's type");
    parser.add_positional(Positional{
      "service_name", false, "", "Name of the ROS service to get type (e.g. '/add_two_ints')"});
    return parser;
  }
  if (verb == "find") {
    Parser parser(prog, "Output a list of available services of a given type");
    parser.add_positional(Positional{
      "service_type", false, "",
      "Name of the ROS service type to filter for (e.g. 'rcl_interfaces/srv/ListParameters')"});
    parser.add_option(Option{
      {"-c", "--count-services"},
      "count_services",
      "",
      "Only display the number of services discovered",
      ""});
    return parser;
  }
  // The remaining service verb is call. It takes the name and type as required positionals, and
  // the request text may be left out, in which case "{}" stands in for it.
  Parser parser(prog, "Call a service");
  parser.add_positional(Positional{
    "service_name", false, "", "Name of the ROS service to call to (e.g. '/add_two_ints')"});
  parser.add_positional(
    Positional{"service_type", false, "", "Type of the ROS service (e.g. 'std_srvs/srv/Empty')"});
  parser.add_positional(Positional{
    "values", true, "{}",
    "Values to fill the service request with in YAML format (e.g. '{a: 1, b: 2}'), "
    "otherwise the service request will be published with default values"});
  parser.add_option(
    Option{{"-r", "--rate"}, "rate", "N", "Repeat the call at a specific rate in Hz", "float"});
  return parser;
}

// Parses the command line level by level and calls the matching verb function, whose result
// becomes the exit status. Each parse hands its unread tail to the next level: for `ros2 topic
// list -t` the top level finds topic and leaves "list -t", the command level finds list and leaves
// "-t", and the verb level reads that. Usage errors and help requests leave as exceptions that
// main() turns into output and a status.
int run(const std::vector<std::string> & argv)
{
  const Parser top = top_parser();
  std::vector<std::string> rest;
  ros2cli::Arguments top_args = top.parse(argv, &rest);
  // Without a command, leftover words are an error; a bare `ros2` prints the help and succeeds.
  if (top_args.command.empty()) {
    if (!top_args.extras.empty()) {
      // The lambda joins the words with single spaces and puts none before the first, so "a" and
      // "b" become "a b".
      top.error("unrecognized arguments: " + [&] {
        std::string s;
        for (const auto & e : top_args.extras) {
          s += (s.empty() ? "" : " ") + e;
        }
        return s;
      }());
    }
    std::fputs(top.help().c_str(), stdout);
    return 0;
  }
  const std::string command = top_args.command;
  // Unknown arguments are gathered over all three levels and reported in one message, in the order
  // of the levels, instead of failing at the first one.
  std::vector<std::string> extras = top_args.extras;
  // This has to come before command_parser(), which would take any unknown command for service.
  if (
    command != "node" && command != "lifecycle" && command != "service" && command != "param" &&
    command != "topic" && command != "daemon") {
    return ros2cli::fail(
      "ros2 " + command + ": this command is not part of the ros2 substitute of this workspace");
  }
  const Parser command_level = command_parser(command);
  std::vector<std::string> verb_args;
  ros2cli::Arguments command_args = command_level.parse(rest, &verb_args);
  extras.insert(extras.end(), command_args.extras.begin(), command_args.extras.end());
  // A command without a verb prints that command's own help, unless an earlier level left words
  // nobody recognised.
  if (command_args.command.empty()) {
    if (!extras.empty()) {
      std::string s;
      for (const auto & e : extras) {
        s += (s.empty() ? "" : " ") + e;
      }
      // The error is raised on the top parser even when the stray word was met at the command
      // level, so the message carries the usage of `ros2` itself.
      top.error("unrecognized arguments: " + s);
    }
    std::fputs(command_level.help().c_str(), stdout);
    return 0;
  }
  const std::string verb = command_args.command;
  if (
    command == "param" && verb != "list" && verb != "get" && verb != "set" && verb != "describe") {
    // Stopping here matters because both verb_parser() and the dispatch below treat an unmatched
    // param verb as describe: delete would end in param_describe().
    return ros2cli::fail(
      "ros2 param " + verb + ": not part of the ros2 substitute of this workspace");
  }
  if (command == "topic" && verb != "list" && verb != "echo") {
    // The same guard for topic, where an unmatched verb would end in topic_echo().
    return ros2cli::fail(
      "ros2 topic " + verb + ": not part of the ros2 substitute of this workspace");
  }
  const Parser verb_level = verb_parser(command, verb);
  // There is no further level, so no vector is passed for a tail. Whatever the verb does not
  // recognise comes back in args.extras.
  ros2cli::Arguments args = verb_level.parse(verb_args, nullptr);
  extras.insert(extras.end(), args.extras.begin(), args.extras.end());
  // Checked only after the verb's arguments have been parsed, so a usage error in those is
  // reported ahead of a stray word from an earlier level.
  if (!extras.empty()) {
    std::string s;
    for (const auto & e : extras) {
      s += (s.empty() ? "" : " ") + e;
    }
    top.error("unrecognized arguments: " + s);
  }
  // Read from the command's Arguments, because --include-hidden-services is declared beside the
  // verbs of service and not on any of them.
  const bool hidden_services = command_args.flag("include_hidden_services");
  if (command == "daemon") {
    return verb == "start"    ? ros2cli::daemon_start(args)
           : verb == "status" ? ros2cli::daemon_status(args)
                              : ros2cli::daemon_stop(args);
  }
  if (command == "node") {
    if (verb == "list") {
      return ros2cli::node_list(args);
    }
    // info is the only other verb of node.
    return ros2cli::fail("ros2 node info: not part of the ros2 substitute of this workspace");
  }
  if (command == "lifecycle") {
    if (verb == "nodes") {
      return ros2cli::lifecycle_nodes(args);
    }
    if (verb == "get") {
      return ros2cli::lifecycle_get(args);
    }
    if (verb == "set") {
      return ros2cli::lifecycle_set(args);
    }
    // The last verb is list, which shows transitions; listing the nodes is the nodes verb above.
    return ros2cli::lifecycle_list(args);
  }
  if (command == "topic") {
    if (verb == "list") {
      return ros2cli::topic_list(args, command_args.flag("include_hidden_topics"));
    }
    return ros2cli::topic_echo(args);
  }
  if (command == "param") {
    if (verb == "list") {
      return ros2cli::param_list(args);
    }
    if (verb == "get") {
      return ros2cli::param_get(args);
    }
    if (verb == "set") {
      return ros2cli::param_set(args);
    }
    // Only describe can arrive here, thanks to the check on param verbs above.
    return ros2cli::param_describe(args);
  }
  if (verb == "list") {
    return ros2cli::service_list(args, hidden_services);
  }
  if (verb == "type") {
    return ros2cli::service_type(args, hidden_services);
  }
  if (verb == "find") {
    return ros2cli::service_find(args, hidden_services);
  }
  // The remaining verb is call.
  return ros2cli::service_call(args);
}

}  // namespace

// Runs the tool and settles the exit status: 2 for a usage error, 0 for help, 1 for an
// interruption or any other exception, otherwise what the verb returned. A signal recorded by
// Session then overrides that status, except after a usage error or help, which return at once.
int main(int argc, char ** argv)
{
  // ros2cli forces line buffering so output interleaves with logs as it is produced.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The program name in argv[0] is skipped; the parsers are given their own names, starting with
  // "ros2".
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  try {
    status = run(args);
  } catch (const ros2cli::UsageError & e) {
    // Pushes out pending stdout text before stderr is written, so the two keep their order when
    // both go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s: error: %s\n", e.usage.c_str(), e.prog.c_str(), e.message.c_str());
    return 2;
  } catch (const ros2cli::Interrupted &) {
    // Nothing is printed for an interruption. This 1 counts only when no signal number is
    // recorded, as the check at the end replaces it otherwise.
    status = 1;
  } catch (const ros2cli::HelpRequested & help) {
    std::fputs(help.text.c_str(), stdout);
    return 0;
  } catch (const std::exception & e) {
    std::fflush(stdout);
    // Errors thrown by the verbs, such as a service wait that timed out, end here with their bare
    // text. Handlers are tried in order, so this general one has to stay last.
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  std::fflush(stdout);
  const int signal_number = ros2cli::Session::interrupting_signal();
  if (signal_number != 0) {
    // SIGINT, number 2, gives status 2 and any other signal gives 1. This holds even when the verb
    // itself returned 0.
    return signal_number == 2 ? 2 : 1;
  }
  return status;
}
