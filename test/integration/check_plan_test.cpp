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

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::Process;
using test_support::Stream;
using test_support::TempDir;
using Lines = std::vector<std::string>;

// With this build's `ros2` first on PATH, for --live.
test_support::CommandResult CheckPlan(const Lines & args)
{
  Lines argv = {test_support::bin_path("check_plan")};
  argv.insert(argv.end(), args.begin(), args.end());
  // The later tests read the exit code, stdout and stderr separately: verdict and plan lines are
  // expected on stdout, complaints about the arguments on stderr.
  return test_support::run_and_capture(argv, 60s, {{"PATH", test_support::BuildPath()}});
}

// The manager's lines the plan check reports, as it prints them: FATAL, ERROR and WARN lines
// up to the end of start-up, and the two plan lines.
Lines ManagerVerdict(const Process & manager)
{
  // Group 1 is the level, group 2 the logger, group 3 the message; the bracket between level and
  // logger is matched but not kept. Because the whole line has to match, output in any other shape
  // is skipped, DEBUG lines included.
  static const std::regex line(R"(^\[(INFO|WARN|ERROR|FATAL)\] \[[^\]]*\] \[([^\]]*)\]: (.*)$)");
  Lines verdict;
  std::smatch match;
  for (const auto & text : manager.lines(Stream::err)) {
    if (!std::regex_match(text, match, line)) {
      continue;
    }
    const std::string logger = match[2].str();
    // Under a namespace such as /robot the logger is called "robot.sleep_manager", so the equality
    // test alone would lose every line of the namespaced case.
    if (logger != "sleep_manager" && logger.find(".sleep_manager") == std::string::npos) {
      continue;
    }
    const std::string level = match[1].str();
    const std::string message = match[3].str();
    // rfind with position 0 can only match at the start, so a message that merely mentions the
    // stages further on does not count as a plan line.
    const bool plan =
      message.rfind("wake-up stages: ", 0) == 0 || message.rfind("sleep stages: ", 0) == 0;
    // Warnings and worse are kept whatever they say, INFO only for the two plans. Time and logger
    // are left out, which gives the "[WARN] text" form that the tool's stdout is compared with.
    if (level != "INFO" || plan) {
      verdict.push_back("[" + level + "] " + message);
    }
    // The sleep plan ends the verdict, so anything logged while the manager runs on cannot upset
    // the comparison. A manager that dies at start-up never logs it, and the loop then reads to
    // the end of stderr.
    if (message.rfind("sleep stages: ", 0) == 0) {
      break;
    }
  }
  return verdict;
}

std::string ParamsBody(const std::string & body)
{
  // The two timing keys are joined straight onto the body, so a body has to end in a newline and
  // indent its own top-level keys by four spaces.
  return test_support::ManagerParams(body + "    resync_time: 60\n    wait_async_done: 5\n");
}

// Each case goes through the tool first and then through a real manager on the same file. The
// tool's output is held against the table, and the manager's verdict against the tool's output, so
// a failure shows whether the table is wrong or the two programs disagree.
TEST(CheckPlan, GivesTheManagersVerdictAndPlans)
{
  struct Case
  {
    const char * what;
    std::string body;
    std::string node_namespace;
    // In this table 0 goes with a plan without warnings, 2 with a plan that has warnings, and 1
    // with a configuration the manager refuses to start on.
    int exit_status;
    // "{file}" stands for the file's path.
    Lines lines;
    // Running nodes of a live graph the manager finds all its clients in; none: it dies first.
    Lines running;
  };
  const std::vector<Case> cases = {
    {"valid chain",
     "    client_nodes: [a, b, c]\n    constraint_node_list: [b, c]\n"
     "    constraint:\n      b: [a]\n      c: [b]\n",
     "/",
     0,
     {"[INFO] wake-up stages: [a] -> [b] -> [c]", "[INFO] sleep stages: [c] -> [b] -> [a]"},
     {"/a", "/b", "/c"}},
    {"diamond",
     "    client_nodes: [top, left, right, base]\n    constraint_node_list: [top, left, right]\n"
     "    constraint:\n      top: [left, right]\n      left: [base]\n      right: [base]\n",
     "/",
     0,
     {"[INFO] wake-up stages: [base] -> [left right] -> [top]",
      "[INFO] sleep stages: [top] -> [left right] -> [base]"},
     {"/top", "/left", "/right", "/base"}},
    {"cycle",
     "    client_nodes: [a, b, c]\n    constraint_node_list: [a, b]\n"
     "    constraint:\n      a: [b]\n      b: [a]\n",
     "/",
     1,
     {"[FATAL] cannot start: the constraints form a cycle, so these clients could never wake up "
      "or go to sleep: a -> b -> a (each one waits for the next); remove one of these "
      "constraints"},
     {}},
    {"duplicate",
     "    client_nodes: [a, b, /a]\n",
     "/",
     1,
     {"[FATAL] cannot start: parameter \"client_nodes\" lists \"a\" and \"/a\", which are the "
      "same node /a; list each client once"},
     {}},
    {"typo in a list",
     "    client_nodes: [camera_driver, planner]\n    constraint_node_list: [planner]\n"
     "    constraint:\n      planner: [camera_drvier]\n",
     "/",
     2,
     {"[WARN] constraint.planner names \"camera_drvier\", which is not in client_nodes (did you "
      "mean \"camera_driver\"?): planner does not wait for it",
      "[INFO] wake-up stages: [camera_driver planner]",
      "[INFO] sleep stages: [camera_driver planner]"},
     {"/camera_driver", "/planner"}},
    {"unknown key",
     "    client_nodes: [camera]\n    camera:\n      alow_fail: true\n",
     "/",
     2,
     {"[WARN] unknown parameter \"camera.alow_fail\" (did you mean \"camera.allow_fail\"?)",
      "[INFO] wake-up stages: [camera]", "[INFO] sleep stages: [camera]"},
     {"/camera"}},
    {"empty list",
     "    client_nodes: [a, b]\n    constraint_node_list: [b]\n    constraint:\n      b: []\n",
     "/",
     1,
     {"[FATAL] cannot start: No parameter value set (parameter \"constraint.b\" in {file} is an "
      "empty list, which ROS 2 cannot give a type: leave it out instead)"},
     {}},
    {"namespaced names",
     "    client_nodes: [camera, /lidar, planner]\n    constraint_node_list: [planner]\n"
     "    constraint:\n      planner: [camera, /lidar]\n",
     "/robot",
     0,
     {"[INFO] wake-up stages: [camera (/robot/camera) /lidar] -> [planner (/robot/planner)]",
      "[INFO] sleep stages: [planner (/robot/planner)] -> [camera (/robot/camera) /lidar]"},
     {"/robot/camera", "/lidar", "/robot/planner"}},
    {"allow_fail",
     "    client_nodes: [driver, diagnostics]\n    diagnostics:\n      allow_fail: true\n"
     "    constraint_node_list: [diagnostics]\n    constraint:\n      diagnostics: [driver]\n",
     "/",
     0,
     {"[INFO] wake-up stages: [driver] -> [diagnostics]",
      "[INFO] sleep stages: [diagnostics] -> [driver]"},
     {"/driver", "/diagnostics"}},
  };

  TempDir dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case & c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("case" + std::to_string(i) + ".yaml", ParamsBody(c.body));
    const auto tool = CheckPlan({"--params-file", file, "--namespace", c.node_namespace});
    EXPECT_EQ(tool.exit_code, c.exit_status) << tool.out << tool.err;
    const Lines lines = test_support::SplitLines(tool.out);
    Lines expected;
    // Taken by value because replace() edits the string in place and the table is const.
    for (std::string line : c.lines) {
      const size_t at = line.find("{file}");
      // 6 is the length of "{file}". The path is known only at run time, as the file lies in a
      // temporary directory.
      expected.push_back(at == std::string::npos ? line : line.replace(at, 6, file));
    }
    EXPECT_EQ(lines, expected);

    // The manager on the same file: dead at once, or started on a graph with every client.
    std::vector<std::unique_ptr<Process>> demos;
    for (const auto & name : c.running) {
      // Splits a full name at its last slash: "/robot/camera" gives namespace "/robot" and node
      // "camera". For "/a" the slash is at 0 and the part before it would be empty, so the root
      // namespace is written out as "/".
      const size_t slash = name.rfind('/');
      const std::string ns = slash == 0 ? "/" : name.substr(0, slash);
      demos.push_back(std::make_unique<Process>(Lines{
        test_support::bin_path("demo_lifecycle_node"), "--ros-args", "-r",
        "__node:=" + name.substr(slash + 1), "-r", "__ns:=" + ns}));
    }
    // The manager drops clients it does not find and warns about them, so starting it before all
    // of them are listed would add lines to its verdict.
    ASSERT_TRUE(c.running.empty() || test_support::WaitListed(c.running));
    const Lines extra =
      c.node_namespace == "/" ? Lines{} : Lines{"-r", "__ns:=" + c.node_namespace};
    auto manager = test_support::StartManager(file, extra);
    // Only 1 means that the manager exits; with 0 and 2 it starts up and keeps running.
    if (c.exit_status == 1) {
      const auto status = manager->wait_exit(60s);
      ASSERT_TRUE(status.finished());
      EXPECT_EQ(status.code, 1);
      // The exit can be noticed before the last of stderr has been read, and the FATAL line is
      // among the last things written.
      manager->wait_output_closed(2000ms);
    } else {
      // ManagerVerdict reads only the lines received so far. Once this one is in, so is everything
      // before it that belongs to the verdict.
      ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 30s))
        << manager->stderr_text();
    }
    EXPECT_EQ(ManagerVerdict(*manager), lines) << manager->stderr_text();
  }
}

// With a listing the presence rules apply: what the manager drops on a live graph, the check
// drops from that graph's `ros2 node list`.
TEST(CheckPlan, AppliesThePresenceRulesToAListing)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.StartClients(test_support::GraphPlan()
                                   .Client("a")
                                   .OtherClient("b")
                                   .Client("c")
                                   .Yaml("    a:\n      allow_fail: true\n")
                                   .Constraint("c", {"a", "b"})
                                   .Timing(60, 5)));
  // Taken while the clients run and before the manager starts, so that the saved listing and the
  // later --live query describe the same clients.
  const auto listing = test_support::Ros2({"node", "list"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  const std::string listing_file = graph.dir().Write("listing.txt", listing.out);
  const auto tool = CheckPlan({"--params-file", graph.params_file(), "--listing", listing_file});
  EXPECT_EQ(tool.exit_code, 2) << tool.out << tool.err;
  const Lines lines = test_support::SplitLines(tool.out);
  // Without b, the constraint of c shrinks from [a, b] to [a], which still leaves two stages. The
  // plan is usable but came with warnings, hence exit code 2.
  EXPECT_EQ(
    lines, (Lines{
             "[WARN] client \"b\" is not running as /b, so it is not managed",
             "[WARN] c no longer waits for b: b is not managed",
             "[INFO] wake-up stages: [a] -> [c]",
             "[INFO] sleep stages: [c] -> [a]",
           }));
  const auto live = CheckPlan({"--params-file", graph.params_file(), "--live"});
  EXPECT_EQ(live.exit_code, 2) << live.out << live.err;
  // Asking the running graph has to give the same lines as reading the saved listing.
  EXPECT_EQ(test_support::SplitLines(live.out), lines);

  ASSERT_TRUE(graph.StartManager());
  EXPECT_EQ(ManagerVerdict(graph.manager()), lines);
}

TEST(CheckPlan, KeepsTheDemoPictureCurrent)
{
  const std::string source = std::getenv("SLEEP_MANAGER_SOURCE_DIR");
  TempDir dir;
  const std::string dot = dir.path() + "/demo_plan.dot";
  // Exit code 0 also requires the demo parameters to pass without a warning, which would give 2.
  const auto tool = CheckPlan({"--params-file", source + "/demo/demo_params.yaml", "--dot", dot});
  ASSERT_EQ(tool.exit_code, 0) << tool.out << tool.err;
  const auto read = [](const std::string & path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The texts are compared whole, so a change to the demo parameters or to the way the tool writes
  // the graph calls for a new picture.
  EXPECT_EQ(read(dot), read(source + "/docs/demo_plan.dot"))
    << "docs/demo_plan.dot is out of date: run bash scripts/demo_plan.sh";
}

TEST(CheckPlan, NamesWhatItCannotUse)
{
  TempDir dir;
  // A valid file, so that in the cases using it only the other option can be at fault.
  const std::string file = dir.Write("p.yaml", ParamsBody("    client_nodes: [a]\n"));
  struct Case
  {
    Lines args;
    const char * says;
  };
  // The misspelt "--lisitng" is deliberate: the tool has to name the unknown option rather than
  // ignore it. The listing and the output directory are paths that this test never creates.
  const std::vector<Case> cases = {
    {{}, "give --params-file"},
    {{"--params-file", file, "--listing", dir.path() + "/none.txt"}, "cannot read the listing"},
    {{"--params-file", file, "--lisitng", "x"}, "unknown option --lisitng"},
    {{"--params-file", file, "--dot", dir.path() + "/no/such/dir/p.dot"}, "cannot write"},
  };
  for (const auto & c : cases) {
    const auto tool = CheckPlan(c.args);
    // 3 keeps unusable arguments apart from 1 and 2, which are verdicts on the configuration
    // itself.
    EXPECT_EQ(tool.exit_code, 3) << c.says;
    EXPECT_NE(tool.err.find(c.says), std::string::npos) << tool.err;
  }
}

}  // namespace
