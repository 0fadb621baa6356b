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

// check_plan: what a sleep_manager would make of a parameter file, without a ROS graph.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sleep_manager/plan_check.hpp"
#include "sleep_manager/presence_probe.hpp"

namespace
{

// Status 3 in the usage text below, kept apart from the 0 to 2 that describe the plan, so that a
// calling script can tell an unusable command line from an unusable parameter file.
constexpr int kUsageFault = 3;

constexpr char kUsage[] =
  "usage: check_plan --params-file FILE [--node-name NAME] [--namespace NS]\n"
  "                  [--listing FILE | --live] [--dot FILE] [--svg FILE]\n"
  "\n"
  "Reports what a sleep_manager started with FILE would say at start-up (its FATAL, ERROR and\n"
  "WARN lines) and the wake-up and sleep stages it would follow, one line each as\n"
  "\"[LEVEL] text\". Without a listing every configured client counts as running.\n"
  "\n"
  "  --params-file FILE  the parameter file, as given to the manager\n"
  "  --node-name NAME    the manager's node name (default: sleep_manager)\n"
  "  --namespace NS      the manager's namespace (default: /)\n"
  "  --listing FILE      the running nodes, as `ros2 node list` prints them\n"
  "  --live              take one listing of the running graph with `ros2 node list`\n"
  "  --dot FILE          write both plans as a Graphviz graph\n"
  "  --svg FILE          render that graph with Graphviz's dot (package graphviz)\n"
  "\n"
  "exit status: 0 clean; 1 the manager would not start; 2 it would start, with warnings;\n"
  "3 the command line, a listing or an output could not be used.\n";

// Single quotes for /bin/sh, whatever the text holds.
std::string ShellQuoted(const std::string & text)
{
  // Inside single quotes the shell takes everything literally but the quote itself, so each quote
  // closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

bool WriteFile(const std::string & path, const std::string & text)
{
  std::ofstream out(path);
  out << text;
  // Closed before the test, since buffered text may reach the disk only here: a full disk would
  // otherwise go unnoticed. A failed open also ends as false.
  out.close();
  return static_cast<bool>(out);
}

bool RenderSvg(const std::string & dot, const std::string & path)
{
  using sleep_manage::RunCommand;
  // Looked up first, so that a missing dot gets a message saying how to install it instead of a
  // bare shell error.
  const auto found = RunCommand("command -v dot", std::chrono::seconds(5));
  if (!found.started || found.status != 0) {
    std::cerr << "check_plan: cannot write " << path
              << ": Graphviz's dot is not installed; install it with `sudo apt-get install "
                 "graphviz` (or bash scripts/setup.sh), or write the graph with --dot FILE\n";
    return false;
  }
  // The graph goes through a file beside the picture: plan.svg uses plan.svg.dot.tmp, and a file
  // already there under that name is overwritten.
  const std::string source = path + ".dot.tmp";
  if (!WriteFile(source, dot)) {
    std::cerr << "check_plan: cannot write " << source << "\n";
    return false;
  }
  // The shell parses this line, hence the quoting of both paths; 2>&1 brings dot's own complaint
  // into the text printed on failure.
  const auto out = RunCommand(
    "dot -Tsvg -o " + ShellQuoted(path) + " " + ShellQuoted(source) + " 2>&1",
    std::chrono::seconds(60));
  // Removed before the result is looked at, so a failed rendering leaves no temporary file either.
  std::remove(source.c_str());
  if (!out.started || out.timed_out || out.status != 0) {
    std::cerr << "check_plan: dot -Tsvg failed: " << out.text << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Parses the options, fetches a listing if one is asked for, prints what CheckPlan finds and only
// then writes the pictures. The exit status is the check's own unless an input or output fails,
// which turns it into kUsageFault.
int main(int argc, char ** argv)
{
  sleep_manage::PlanCheckRequest request;
  std::string listing_file;
  std::string dot_file;
  std::string svg_file;
  bool live = false;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string & arg = args[i];
    // An option that needs a value matches only when another word follows, so a trailing --dot
    // falls through to the error branch. That branch cannot tell it from an unknown option there,
    // hence its double wording.
    const bool has_value = i + 1 < args.size();
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--live") {
      live = true;
    } else if (has_value && arg == "--params-file") {
      // The increment steps over the value, so that the loop does not read it as an option. A
      // repeated option keeps its last value.
      request.params_file = args[++i];
    } else if (has_value && arg == "--node-name") {
      request.node_name = args[++i];
    } else if (has_value && arg == "--namespace") {
      request.node_namespace = args[++i];
    } else if (has_value && arg == "--listing") {
      listing_file = args[++i];
    } else if (has_value && arg == "--dot") {
      dot_file = args[++i];
    } else if (has_value && arg == "--svg") {
      svg_file = args[++i];
    } else {
      std::cerr << "check_plan: "
                << (has_value ? "unknown option " : "missing value or unknown option ") << arg
                << "\n"
                << kUsage;
      return kUsageFault;
    }
  }
  // Tested after the loop because the options may come in any order.
  if (request.params_file.empty() || (live && !listing_file.empty())) {
    std::cerr << "check_plan: give --params-file, and at most one of --listing and --live\n"
              << kUsage;
    return kUsageFault;
  }

  if (!listing_file.empty()) {
    std::ifstream in(listing_file);
    if (!in) {
      std::cerr << "check_plan: cannot read the listing " << listing_file << "\n";
      return kUsageFault;
    }
    std::stringstream text;
    text << in.rdbuf();
    request.listing = sleep_manage::ParseListing(text.str());
  } else if (live) {
    // With stderr merged in, a failure can show what the command said; on success the same merged
    // text goes to ParseListing.
    const auto out = sleep_manage::RunCommand("ros2 node list 2>&1", std::chrono::seconds(20));
    if (!out.started || out.timed_out || out.status != 0) {
      std::cerr << "check_plan: \"ros2 node list\" failed (source the ROS 2 setup first?): "
                << out.text << "\n";
      return kUsageFault;
    }
    request.listing = sleep_manage::ParseListing(out.text);
  }

  const sleep_manage::PlanCheck check = sleep_manage::CheckPlan(request);
  for (const auto & line : check.lines) {
    std::cout << sleep_manage::PlainLine(line) << "\n";
  }
  // The report is out before the graph work starts, which can keep the user waiting a minute or
  // more while dot runs.
  std::cout.flush();
  if (dot_file.empty() && svg_file.empty()) {
    return check.exit_status;
  }
  // Returns 1 rather than 3 although the requested picture is not written: the plan's fault
  // outranks the missing output.
  if (check.exit_status == 1) {
    std::cerr << "check_plan: no picture, since the manager would not start\n";
    return check.exit_status;
  }
  const std::string dot = sleep_manage::PlanDot(check, request.node_namespace);
  // The graph file comes first, so it stays in place when the rendering after it fails; if it
  // cannot be written itself, no rendering is tried.
  if (!dot_file.empty() && !WriteFile(dot_file, dot)) {
    std::cerr << "check_plan: cannot write " << dot_file << "\n";
    return kUsageFault;
  }
  if (!svg_file.empty() && !RenderSvg(dot, svg_file)) {
    return kUsageFault;
  }
  return check.exit_status;
}
