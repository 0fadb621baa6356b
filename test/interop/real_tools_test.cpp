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

// Real ROS 2 Humble tools drive the stand-in's processes: the manager's lifecycle interface and
// a demo node's lifecycle and parameter services, as the real `ros2` reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"
#include "real_humble.hpp"

namespace
{

using namespace std::chrono_literals;
using interop::Describe;
using interop::HasLines;
using interop::Interop;
using interop::RealRos2;
using interop::RealWaitListed;
using test_support::CommandResult;
using test_support::CountContaining;
using test_support::GraphPlan;
using test_support::LastLine;
using test_support::StartDemo;
using test_support::Stream;
using test_support::WaitInOrder;

// One command of the real `ros2` and what it must print: lines of stdout and of stderr (each
// a whole line, in any order among the tool's others), and a line the manager logs because of it.
struct RealStep
{
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> out_lines;
  std::vector<std::string> err_lines;
  std::string manager_line;
};

TEST_F(Interop, RealToolsDriveTheStandInManagerAndDemoNodes)
{
  // A long resync_time: the first timer tick must not wake the clients behind the tools' back.
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("RA")
                            .Client("RB")
                            .Bystander("RF", {"activate_result:=failure"})
                            .Constraint("RB", {"RA"})
                            .Timing(300, 10)
                            .ReadyAt("sleep stages: [RB] -> [RA]")));
  auto & manager = graph.manager();
  ASSERT_TRUE(RealWaitListed({"lifecycle", "nodes"}, {"/RA", "/RB", "/RF", "/sleep_manager"}));

  const std::vector<std::string> manager_transitions = {
    "- awake [3]", "- sleep [4]", "- sync_failed [61]"};
  const std::string change_state = "/sleep_manager/change_state";
  const std::string change_type = "lifecycle_msgs/srv/ChangeState";
  const std::vector<RealStep> steps = {
    {{"lifecycle", "get", "/sleep_manager"}, 0, {"unsync [1]"}, {}, ""},
    {{"lifecycle", "list", "/sleep_manager"},
     0,
     {"- awake [3]", "\tStart: unsync", "\tGoal: wake", "- sleep [4]", "\tGoal: sleep",
      "- sync_failed [61]", "\tGoal: sync_failed"},
     {},
     ""},
    // The tool checks the offered transitions itself and never sends this one.
    {{"lifecycle", "set", "/sleep_manager", "configure"},
     1,
     {},
     {"Unknown transition requested, available ones are:", "- awake [3]", "- sleep [4]",
      "- sync_failed [61]"},
     ""},
    {{"lifecycle", "set", "/sleep_manager", "awake"},
     0,
     {"Transitioning successful"},
     {},
     "sync awake success"},
    {{"lifecycle", "get", "/sleep_manager"}, 0, {"wake [3]"}, {}, ""},
    {{"lifecycle", "get", "/RA"}, 0, {"active [3]"}, {}, ""},
    {{"lifecycle", "get", "/RB"}, 0, {"active [3]"}, {}, ""},
    {{"service", "call", change_state, change_type, "{transition: {id: 4}}"},
     0,
     {"response:", "lifecycle_msgs.srv.ChangeState_Response(success=True)"},
     {},
     "sync sleep success"},
    {{"service", "call", "/sleep_manager/get_state", "lifecycle_msgs/srv/GetState"},
     0,
     {"lifecycle_msgs.srv.GetState_Response(current_state=lifecycle_msgs.msg.State(id=2, "
      "label='sleep'))"},
     {},
     ""},
    {{"lifecycle", "get", "/RA"}, 0, {"inactive [2]"}, {}, ""},
    {{"lifecycle", "get", "/RB"}, 0, {"inactive [2]"}, {}, ""},
    {{"lifecycle", "list", "/sleep_manager"}, 0, manager_transitions, {}, ""},
    {{"service", "call", change_state, change_type, "{transition: {id: 5}}"},
     0,
     {"lifecycle_msgs.srv.ChangeState_Response(success=False)"},
     {},
     "ErrorCode: 102600001, wrong target transition_id: 5, should be awake: 3 or sleep: 4"},
    {{"lifecycle", "get", "/sleep_manager"}, 0, {"sleep [2]"}, {}, ""},
    // A stand-in demo node driven directly, and one whose activation fails.
    {{"lifecycle", "set", "/RF", "activate"}, 0, {}, {"Transitioning failed"}, ""},
    {{"lifecycle", "get", "/RF"}, 0, {"inactive [2]"}, {}, ""},
    {{"lifecycle", "list", "/RF"},
     0,
     {"- cleanup [2]", "\tStart: inactive", "\tGoal: cleaningup", "- activate [3]",
      "\tGoal: activating", "- shutdown [6]", "\tGoal: shuttingdown"},
     {},
     ""},
    {{"lifecycle", "set", "/RF", "deactivate"},
     1,
     {},
     {"Unknown transition requested, available ones are:", "- activate [3]"},
     ""},
    {{"service", "call", "/RF/change_state", change_type, "{transition: {id: 2}}"},
     0,
     {"lifecycle_msgs.srv.ChangeState_Response(success=True)"},
     {},
     ""},
    {{"lifecycle", "get", "/RF"}, 0, {"unconfigured [1]"}, {}, ""},
  };
  for (const auto & step : steps) {
    std::string command = "ros2";
    for (const auto & arg : step.args) {
      command += " " + arg;
    }
    SCOPED_TRACE(command);
    const CommandResult result = RealRos2(step.args);
    EXPECT_EQ(result.exit_code, step.exit_code) << Describe(result);
    EXPECT_TRUE(HasLines(result.out, step.out_lines)) << Describe(result);
    EXPECT_TRUE(HasLines(result.err, step.err_lines)) << Describe(result);
    if (!step.manager_line.empty()) {
      EXPECT_TRUE(manager.wait_for_line(Stream::err, step.manager_line, 10s))
        << manager.stderr_text();
    }
  }
  // Exactly the three requests the tools sent reached the manager, in order.
  EXPECT_TRUE(WaitInOrder(
    manager, {"change state request arrived, target_transition: 3", "RA woke up", "RB woke up",
              "change state request arrived, target_transition: 4", "RB sleep", "RA sleep",
              "change state request arrived, target_transition: 5"}))
    << manager.stderr_text();
  EXPECT_EQ(CountContaining(manager, "change state request arrived"), 3u);
  EXPECT_EQ(CountContaining(manager, "timer syncing"), 0u);
}

TEST_F(Interop, RealParamGetReadsStandInParameters)
{
  auto demo = StartDemo("PD", {"activate_delay_ms:=7", "deactivate_result:=error"});
  ASSERT_TRUE(RealWaitListed({"service", "list"}, {"/PD/get_state"}));
  // Discovery is done once the lifecycle services show; the parameter services come with them.
  ASSERT_TRUE(HasLines(RealRos2({"service", "list"}).out, {"/PD/get_parameters"}))
    << "the stand-in node serves no parameter services";

  struct Case
  {
    std::string name;
    int exit_code;
    std::string out_line;
    std::string err_line;
  };
  const std::vector<Case> cases = {
    {"activate_delay_ms", 0, "Integer value is: 7", ""},
    {"deactivate_result", 0, "String value is: error", ""},
    {"start_state", 0, "String value is: inactive", ""},
    {"activate_failures", 0, "Integer value is: 0", ""},
    {"no_such_parameter", 1, "", "Parameter not set"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult result = RealRos2({"param", "get", "/PD", c.name});
    EXPECT_EQ(result.exit_code, c.exit_code) << Describe(result);
    if (!c.out_line.empty()) {
      EXPECT_EQ(LastLine(result.out), c.out_line) << Describe(result);
    }
    if (!c.err_line.empty()) {
      EXPECT_EQ(LastLine(result.err), c.err_line) << Describe(result);
    }
  }
}

TEST_F(Interop, RealAndSubstituteDaemonsShareADomainAndListTheSameNodes)
{
  using interop::RunReal;
  using test_support::Ros2;
  // The earlier tests' managers may have left daemons of this domain running.
  Ros2({"daemon", "stop"});
  RunReal({"ros2", "daemon", "stop"});
  auto ours = StartDemo("dm_standin");
  auto theirs = interop::StartRealTalker("dm_real");
  // Each daemon starts with the other running: they hold different sockets. The real daemon
  // stays in the process group of its caller, which the harness ends with the call.
  const CommandResult real_start = RunReal({"setsid", "-w", "ros2", "daemon", "start"});
  EXPECT_TRUE(test_support::HasLine(real_start.out, "The daemon has been started"))
    << Describe(real_start);
  EXPECT_EQ(Ros2({"daemon", "start"}).out, "The daemon has been started\n");

  // Through its daemon, each tool lists both nodes and both daemons (hidden, with -a).
  const std::vector<std::string> nodes = {"/dm_real", "/dm_standin"};
  const auto until = std::chrono::steady_clock::now() + 30s;
  CommandResult real_list;
  CommandResult our_list;
  do {
    real_list = RunReal({"ros2", "node", "list", "-a"});
    our_list = Ros2({"node", "list", "-a"});
  } while ((!HasLines(real_list.out, nodes) || !HasLines(our_list.out, nodes)) &&
           std::chrono::steady_clock::now() < until);
  EXPECT_TRUE(HasLines(real_list.out, nodes)) << Describe(real_list);
  EXPECT_TRUE(HasLines(our_list.out, nodes)) << Describe(our_list);
  for (const auto * listing : {&real_list, &our_list}) {
    size_t daemons = 0;
    for (const auto & line : test_support::SplitLines(listing->out)) {
      daemons += line.rfind("/_ros2cli_daemon_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(daemons, 2u) << Describe(*listing);
  }

  // Stopping one leaves the other running.
  EXPECT_EQ(Ros2({"daemon", "stop"}).out, "The daemon has been stopped\n");
  EXPECT_TRUE(
    test_support::HasLine(RunReal({"ros2", "daemon", "status"}).out, "The daemon is running"));
  EXPECT_TRUE(HasLines(RunReal({"ros2", "node", "list"}).out, nodes));
  EXPECT_EQ(Ros2({"daemon", "start"}).out, "The daemon has been started\n");
  EXPECT_TRUE(
    test_support::HasLine(RunReal({"ros2", "daemon", "stop"}).out, "The daemon has been stopped"));
  EXPECT_EQ(Ros2({"daemon", "status"}).out, "The daemon is running\n");
  EXPECT_EQ(Ros2({"node", "list"}).out, "/dm_real\n/dm_standin\n");
}

}  // namespace
