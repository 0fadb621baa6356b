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

// The manager as a process: start-up from a parameter file, its lifecycle services seen
// through the `ros2` tool, refused start-ups and signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "ros_distro.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::CountContaining;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::LifecycleGet;
using test_support::ManagerParams;
using test_support::Ros2;
using test_support::StartManager;
using test_support::Stream;
using test_support::TempDir;

// Starts the manager as a separate process in each test, provokes it with a parameter file, a
// `ros2` call or a signal, and judges it from outside by its stderr, its exit status and what the
// tool prints. Tests that need a manager at work let a ProcessGraph start it from a GraphPlan;
// those about refused or interrupted start-ups write a YAML file into a TempDir and hand its path
// to StartManager. No process outlives its test, and the listings below are the only data tests
// share. Where a process ends by itself, the order is wait_exit, then wait_output_closed, then the
// log.
const char * const kListUnsync =
  "- awake [3]\n\tStart: unsync\n\tGoal: wake\n"
  "- sleep [4]\n\tStart: unsync\n\tGoal: sleep\n"
  "- sync_failed [61]\n\tStart: unsync\n\tGoal: sync_failed\n";
const char * const kListWake =
  "- awake [3]\n\tStart: wake\n\tGoal: wake\n"
  "- sleep [4]\n\tStart: wake\n\tGoal: sleep\n"
  "- sync_failed [61]\n\tStart: wake\n\tGoal: sync_failed\n";
// Here "sleep" leads, where the other two listings begin with "awake". The tool's output is
// compared as one whole text, so the order of entries, the tabs and the last newline all count.
const char * const kListSleep =
  "- sleep [4]\n\tStart: sleep\n\tGoal: sleep\n"
  "- awake [3]\n\tStart: sleep\n\tGoal: wake\n"
  "- sync_failed [61]\n\tStart: sleep\n\tGoal: sync_failed\n";

// Follows one manager through unsync, wake and sleep. The first change comes from its own timer,
// the second from a request, and between them the test stays idle long enough to show that the
// timer's work was done once.
TEST(ManagerProcess, ServesItsOwnStateAndWakesOnTheFirstTick)
{
  // A period long enough for two calls of the real CLI (seconds each, and many more on a busy
  // machine) before the first tick.
  const double period = 45.0;
  test_support::ProcessGraph graph;
  // The 45 has to agree with `period` above: the plan sets the manager's real period, while
  // `period` only feeds the arithmetic on the stamps further down.
  ASSERT_TRUE(graph.Start(GraphPlan().Timing(45, 2).ReadyAt("sleep stages: none", 60s)));
  auto & manager = graph.manager();

  // Both calls must be over before the first tick. After it the state is wake, and the two
  // expectations on unsync would fail although the manager is right.
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");
  EXPECT_EQ(Ros2({"lifecycle", "list", "/sleep_manager"}).out, kListUnsync);

  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 120s));
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
  EXPECT_EQ(Ros2({"lifecycle", "list", "/sleep_manager"}).out, kListWake);
  // Two more periods before the next request, as the manager's own stamps tell: a timer left
  // armed in "wake" logs nothing.
  const auto cancelled = test_support::StampsOf(manager, "timer cancel");
  // An assertion rather than an expectation, because front() below needs an element, and because
  // with a second cancel the time span measured from the first would mean little.
  ASSERT_EQ(cancelled.size(), 1u);
  // With the cancel stamped at 1000, the loop ends at 1000 + 2 * 45 + 1 = 1091. The spare second
  // keeps the request clear of the limit checked below. The current time is compared with stamps
  // from the manager's log, so both have to come from the same clock; a steady clock would not do.
  while (test_support::SystemSeconds() < cancelled.front() + 2 * period + 1.0) {
    std::this_thread::sleep_for(100ms);
  }
  const auto set = Ros2({"lifecycle", "set", "/sleep_manager", "sleep"}, 60s);
  EXPECT_EQ(set.exit_code, 0);
  EXPECT_EQ(set.out, "Transitioning successful\n");
  const std::string arrived = "change state request arrived, target_transition: 4";
  // Waits for the request's own log line, since the tool's return does not prove that the line has
  // been read here yet. The stamps taken next rely on it being there.
  ASSERT_TRUE(test_support::WaitCount(manager, arrived, 1, 30s)) << manager.stderr_text();
  const auto asked = test_support::StampsOf(manager, arrived);
  // Proves from the manager's stamps alone that at least 90 seconds lay between cancel and
  // request. Without that, the counts of one below could just mean that too little time had
  // passed.
  EXPECT_GE(asked.front() - cancelled.front(), 2 * period);
  // Still one of each after two further periods: the messages of the first tick were not repeated,
  // neither during the wait nor by the request for sleep.
  EXPECT_EQ(CountMessage(manager, "timer syncing, transition:3"), 1u);
  EXPECT_EQ(CountMessage(manager, "timer cancel"), 1u);
  EXPECT_EQ(CountMessage(manager, "awake_call. unsync"), 1u);
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "sleep [2]");
  EXPECT_EQ(Ros2({"lifecycle", "list", "/sleep_manager"}).out, kListSleep);
  EXPECT_EQ(manager.send_signal(SIGINT), true);
  // `exited` is checked beside the code, because a code of 0 says something only about a process
  // that ended by itself and was not killed by the signal.
  const auto status = manager.wait_exit(20s);
  EXPECT_TRUE(status.exited) << status.describe();
  EXPECT_EQ(status.code, 0);
}

// Covers two kinds of refused id: 7, which no state lists, and 61, which every state lists. Both
// must leave the state alone. The first goes out as a raw service call, the second by its label
// through `ros2 lifecycle set`.
TEST(ManagerProcess, RefusesTransitionsOtherThanAwakeAndSleep)
{
  test_support::ProcessGraph graph;
  // The period of 60 also bounds the test: the last check expects unsync, which holds only until
  // the first tick wakes the manager.
  ASSERT_TRUE(graph.Start(GraphPlan().Timing(60, 2).ReadyAt("sleep stages: none", 60s)));
  auto & manager = graph.manager();

  const auto seven = Ros2(
    {"service", "call", "/sleep_manager/change_state", "lifecycle_msgs/srv/ChangeState",
     "{transition: {id: 7}}"});
  // The call itself succeeds, as a refusal is an ordinary answer; only success=False in the
  // printed response tells it apart. The same goes for the exit code of the `set` call below.
  EXPECT_EQ(seven.exit_code, 0) << seven.err;
  EXPECT_NE(seven.out.find("ChangeState_Response(success=False)"), std::string::npos) << seven.out;
  // 61 is offered by every state, so the tool sends it; the manager still refuses it.
  const auto sixty_one = Ros2({"lifecycle", "set", "/sleep_manager", "sync_failed"});
  EXPECT_EQ(sixty_one.exit_code, 0);
  EXPECT_TRUE(HasLine(sixty_one.err, "Transitioning failed")) << sixty_one.err;

  // Waits for the refusal of 61, the later of the two requests. Once that line is in, the one
  // about 7 has been logged too and can be counted without a wait of its own.
  ASSERT_TRUE(manager.wait_for_line(
    Stream::err, "wrong target transition_id: 61, should be awake: 3 or sleep: 4", 10s));
  EXPECT_EQ(
    CountMessage(
      manager,
      "ErrorCode: 102600001, wrong target transition_id: 7, should be awake: 3 or "
      "sleep: 4"),
    1u);
  // A refused id must stop at the check of the id. Neither of these messages may turn up, or the
  // request went on to act on a callback or on the timer.
  EXPECT_EQ(CountContaining(manager, "ErrFailedCallBack"), 0u);
  EXPECT_EQ(CountContaining(manager, "change timer's target transition"), 0u);
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");
}

// Renames the node to "other" and checks both sides: the three lifecycle services stay under
// /sleep_manager, and nothing of the kind appears under /other.
TEST(ManagerProcess, RemappedNodeKeepsItsServiceNames)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Timing(60, 2)
                            .ManagerArgs({"-r", "__node:=other"})
                            .ReadyAt("sleep stages: none", 60s)));
  ASSERT_TRUE(test_support::WaitListed({"/other"}));

  const auto services = Ros2({"service", "list"});
  for (const char * name :
       {"/sleep_manager/get_state", "/sleep_manager/change_state",
        "/sleep_manager/get_available_transitions"}) {
    // The appended newline makes the name match up to the end of its line, so that a longer
    // service name beginning the same way does not count.
    EXPECT_NE(services.out.find(std::string(name) + "\n"), std::string::npos) << services.out;
  }
  // Under the node's own name only what every node serves, no lifecycle service.
  std::vector<std::string> under_other;
  for (const auto & line : test_support::SplitLines(services.out)) {
    // rfind with position 0 can match only at the very start, so this is a prefix test; a service
    // that has "/other/" further along in its name is left out.
    if (line.rfind("/other/", 0) == 0) {
      under_other.push_back(line);
    }
  }
  // Compared as whole lists, so one service too many under /other fails as surely as a missing
  // one.
  EXPECT_EQ(under_other, test_support::NodeOwnServices("/other")) << services.out;
  // Being listed does not prove that a service answers, so one is called. It is called by service
  // name, because the lifecycle commands take a node name and build the service names from it.
  const auto state =
    Ros2({"service", "call", "/sleep_manager/get_state", "lifecycle_msgs/srv/GetState"});
  EXPECT_NE(state.out.find("label='unsync'"), std::string::npos) << state.out;
}

// Each case starts a new manager on one faulty parameter set and wants the same ending: exit code
// 1, a single FATAL line that names the fault, and no sign of work begun.
TEST(ManagerProcess, BadConfigurationEndsStartUpWithOneFatalLine)
{
  TempDir dir;
  // The probe sees these nodes, so that a cycle among registered clients can be formed.
  dir.Write("ros2", "#!/bin/sh\nprintf '/a\\n/b\\n/c\\n'\n", true);
  struct Case
  {
    const char * what;
    // Lines to go into the manager's parameter section, hence the indent of four spaces; deeper
    // levels add two more.
    const char * params;
    // A fragment that the FATAL line must contain, not the whole line: "but it is -3" is enough to
    // show that the offending value is quoted.
    const char * fatal;
  };
  // Apart from "two faults", a case holds a single mistake and gives valid values for the other
  // required parameters. A new case has to do the same, or the FATAL may name another fault than
  // the one meant.
  const std::vector<Case> cases = {
    {"resync_time missing", "    wait_async_done: 2\n",
     "cannot start: parameter \"resync_time\" is missing"},
    {"wait_async_done missing", "    resync_time: 5\n",
     "cannot start: parameter \"wait_async_done\" is missing"},
    {"resync_time as a string", "    resync_time: fast\n    wait_async_done: 2\n",
     "cannot start: parameter \"resync_time\" must be an integer number of seconds"},
    {"resync_time zero", "    resync_time: 0\n    wait_async_done: 2\n",
     "cannot start: parameter \"resync_time\" must be a number of seconds from 1"},
    {"resync_time negative", "    resync_time: -3\n    wait_async_done: 2\n", "but it is -3"},
    {"client_nodes as one string",
     "    client_nodes: a\n    resync_time: 5\n"
     "    wait_async_done: 2\n",
     "cannot start: parameter \"client_nodes\" must be a list"},
    {"a client listed twice",
     "    client_nodes: [a, b, a]\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"client_nodes\" lists \"a\" more than once"},
    {"a constraint list named twice",
     "    client_nodes: [a, b]\n    constraint_node_list: [b, b]\n"
     "    constraint:\n      b: [a]\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"constraint_node_list\" lists \"b\" more than once"},
    {"a cycle",
     "    client_nodes: [a, b, c]\n    constraint_node_list: [a, b, c]\n"
     "    constraint:\n      a: [b]\n      b: [c]\n      c: [a]\n"
     "    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: the constraints form a cycle, so these clients could never wake up or go "
     "to sleep: a -> b -> c -> a"},
    {"diagnostics_period as a string",
     "    resync_time: 5\n    wait_async_done: 2\n    diagnostics_period: often\n",
     "cannot start: parameter \"diagnostics_period\" must be an integer number of seconds"},
    {"supervise_period negative",
     "    resync_time: 5\n    wait_async_done: 2\n    supervise_period: -1\n",
     "cannot start: parameter \"supervise_period\" must be 0 (off) or a number of seconds, but "
     "it is -1"},
    // The client library refuses an empty list without naming it; the manager names it.
    {"an empty client list", "    client_nodes: []\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: No parameter value set (parameter \"client_nodes\" in "},
    {"a client naming itself",
     "    client_nodes: [a, b]\n    constraint_node_list: [b]\n"
     "    constraint:\n      b: [b]\n    resync_time: 5\n    wait_async_done: 2\n",
     "sleep: b -> b (each one waits for the next)"},
    {"one node spelt relative and absolute",
     "    client_nodes: [a, b, /a]\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"client_nodes\" lists \"a\" and \"/a\", which are the same node /a"},
    {"a name that is no node name",
     "    client_nodes: [a, camera-1]\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"client_nodes\" lists \"camera-1\", which is not a node name"},
    {"wait_async_done zero", "    resync_time: 5\n    wait_async_done: 0\n",
     "cannot start: parameter \"wait_async_done\" must be a number of seconds from 1 to "
     "2147483647, but it is 0"},
    {"wait_async_done negative", "    resync_time: 5\n    wait_async_done: -1\n",
     "cannot start: parameter \"wait_async_done\" must be a number of seconds from 1"},
    {"wait_async_done fractional", "    resync_time: 5\n    wait_async_done: 2.5\n",
     "cannot start: parameter \"wait_async_done\" must be an integer number of seconds, but it "
     "is 2.5 (double)"},
    {"an allowance that is no bool",
     "    client_nodes: [a]\n    a:\n      allow_fail: 1\n    resync_time: 5\n"
     "    wait_async_done: 2\n",
     "cannot start: parameter \"a.allow_fail\" must be true or false, but it is 1 (integer)"},
    {"a pause of years",
     "    wait_reboot_done: 100000000\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"wait_reboot_done\" must be a number of minutes up to 10080"},
    {"an unknown probe", "    presence_probe: dds\n    resync_time: 5\n    wait_async_done: 2\n",
     "cannot start: parameter \"presence_probe\" must be \"cli\" or \"graph\", but it is \"dds\""},
    // Two faults: both are named, the FATAL says there is more.
    {"two faults", "    wait_async_done: 0\n",
     "cannot start: parameter \"resync_time\" is missing: give it an integer number of seconds, "
     "in the parameter file or as --ros-args -p resync_time:=<value> (and 1 more configuration "
     "error, logged above)"},
  };
  const std::string path = dir.path() + ":" + std::string(getenv("PATH"));
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    // The same file name is written anew for each case. That works because the manager of the case
    // before has already ended, which the assertion on finished() makes sure of.
    const std::string params = dir.Write("params.yaml", ManagerParams(c.params));
    auto manager = StartManager(params, {}, {{"PATH", path}});
    const auto status = manager->wait_exit(30s);
    ASSERT_TRUE(status.finished()) << "still running";
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 1);
    // The end of the process does not mean that its last output has been read. Counting before the
    // stream closes could miss the FATAL line, which comes near the end.
    manager->wait_output_closed(5s);
    size_t fatal_lines = 0;
    bool named = false;
    for (const auto & line : manager->lines(Stream::err)) {
      if (line.rfind("[FATAL]", 0) == 0) {
        // Counts each FATAL line, matching or not, while `named` remembers whether one of them
        // held the text. A second, unrelated FATAL therefore fails the count even when the right
        // one is present.
        ++fatal_lines;
        named = named || line.find(c.fatal) != std::string::npos;
      }
    }
    EXPECT_EQ(fatal_lines, 1u) << manager->stderr_text();
    EXPECT_TRUE(named) << manager->stderr_text();
    // "terminate called" is what the C++ runtime prints for an exception nobody caught, so its
    // absence shows that start-up ended by the program's own path.
    EXPECT_EQ(manager->stderr_text().find("terminate called"), std::string::npos);
    // Found before anything slow: no pause, no look for a client.
    EXPECT_EQ(CountMessage(*manager, "sleep-manager starts work"), 0u) << manager->stderr_text();
  }
}

TEST(ManagerProcess, BadValueIsFoundBeforeThePauseAndTheProbesOfAHundredClients)
{
  TempDir dir;
  std::string clients;
  for (int i = 0; i < 100; ++i) {
    // Builds "c0, c1, ..., c99": the first name goes without a comma, each later one brings its
    // own in front.
    clients += (i > 0 ? ", c" : "c") + std::to_string(i);
  }
  // The one misspelt key has two effects checked below: resync_time counts as missing, which is
  // fatal, and resync_tme is reported as unknown with the right name suggested.
  const std::string params = dir.Write(
    "params.yaml", ManagerParams(
                     "    wait_reboot_done: 5\n    client_nodes: [" + clients +
                     "]\n    resync_tme: 5\n    wait_async_done: 2\n"));
  auto manager = StartManager(params);
  // Were the check after the five-minute pause, this would time out.
  const auto status = manager->wait_exit(60s);
  ASSERT_TRUE(status.finished()) << "still running: " << manager->stderr_text();
  EXPECT_EQ(status.code, 1) << status.describe();
  manager->wait_output_closed(5s);
  EXPECT_EQ(
    test_support::CountContaining(*manager, "cannot start: parameter \"resync_time\" is missing"),
    1u)
    << manager->stderr_text();
  EXPECT_EQ(
    CountMessage(*manager, "unknown parameter \"resync_tme\" (did you mean \"resync_time\"?)"), 1u);
  EXPECT_EQ(CountMessage(*manager, "sleep-manager starts work"), 0u);
}

TEST(ManagerProcess, ProbeWithoutRos2OnPathEndsStartUpNamingTheFix)
{
  TempDir dir;
  const std::string params = dir.Write(
    "params.yaml",
    ManagerParams("    client_nodes: [camera]\n    resync_time: 5\n    wait_async_done: 2\n"));
  // This PATH must not lead to a `ros2`. The shell's status for a command it cannot find is 127,
  // which the expected message quotes.
  const std::string path = "/usr/bin:/bin";
  auto manager = StartManager(params, {}, {{"PATH", path}});
  const auto status = manager->wait_exit(30s);
  ASSERT_TRUE(status.finished()) << "still running: " << manager->stderr_text();
  EXPECT_EQ(status.code, 1) << status.describe();
  manager->wait_output_closed(5s);
  std::string fatal;
  for (const auto & line : manager->lines(Stream::err)) {
    if (line.rfind("[FATAL]", 0) == 0) {
      fatal += line;
    }
  }
  // The parts are looked up one by one in the joined FATAL text, so the wording between them may
  // change, but the cause, the two remedies and the PATH in use must all be there.
  for (const char * part :
       {"cannot start: cannot look for the clients: \"ros2 node list\" failed with exit status 127",
        "ros2", "Source the ROS 2 setup", "presence_probe: graph",
        "the manager's PATH is /usr/bin:/bin"}) {
    EXPECT_NE(fatal.find(part), std::string::npos) << part << "\n" << manager->stderr_text();
  }
  // Never taken for an absent client.
  EXPECT_EQ(CountMessage(*manager, "camera not exit"), 0u);
  // Other tests take the "sleep stages:" line as the sign that the manager is ready; a count of
  // zero shows that start-up never got that far.
  EXPECT_EQ(test_support::CountContaining(*manager, "sleep stages:"), 0u);
}

// Goes through three sorts of mistake: misspelt keys, which are reported while start-up goes on; a
// misspelt section name, which is fatal; and a correct section that a remapped node no longer
// matches.
TEST(ManagerProcess, MistypedParametersAreNamed)
{
  TempDir dir;
  // Unknown keys are named, each once, and start-up goes on: with the known name they are
  // closest to, or, for a key of a client the lists leave out, with the list to add it to.
  struct Named
  {
    const char * file;
    const char * params;
    std::vector<std::string> lines;
  };
  const std::vector<Named> named = {
    {"typos.yaml",
     "    client_nodes: [ghost]\n    ghost.allow_fial: true\n"
     "    constraint_nodes_list: [ghost]\n    resync_time: 5\n    resync_tme: 7\n"
     "    wait_async_done: 2\n    completely_unrelated: 1\n",
     {"unknown parameter \"ghost.allow_fial\" (did you mean \"ghost.allow_fail\"?)",
      "unknown parameter \"constraint_nodes_list\" (did you mean \"constraint_node_list\"?)",
      "unknown parameter \"resync_tme\" (did you mean \"resync_time\"?)",
      "unknown parameter \"completely_unrelated\""}},
    {"unlisted.yaml",
     "    client_nodes: [camera, perception]\n    constraint:\n"
     "      perception: [camera]\n    lidar:\n      allow_fail: true\n"
     "    resync_time: 5\n    wait_async_done: 2\n",
     {"unknown parameter \"constraint.perception\": add perception to constraint_node_list for "
      "it to count",
      "unknown parameter \"lidar.allow_fail\": lidar is not in client_nodes"}},
  };
  for (const auto & c : named) {
    SCOPED_TRACE(c.file);
    auto manager = StartManager(dir.Write(c.file, ManagerParams(c.params)));
    // This manager keeps running, so there is no end of output to wait for. The line about the
    // parameters takes that place, and the counts come after it.
    ASSERT_TRUE(manager->wait_for_line(Stream::err, "params configue done", 30s))
      << manager->stderr_text();
    for (const auto & line : c.lines) {
      EXPECT_EQ(CountMessage(*manager, line), 1u) << line << "\n" << manager->stderr_text();
    }
    // The total must equal the number of expected lines, 4 for the first file and 2 for the
    // second, so a report about a correctly spelt key would fail here.
    EXPECT_EQ(test_support::CountContaining(*manager, "unknown parameter"), c.lines.size())
      << manager->stderr_text();
    EXPECT_TRUE(manager->running());
  }

  // A required value under a mistyped node name: the FATAL points at that section.
  const std::string misnamed = dir.Write(
    "misnamed.yaml",
    "sleep_manger:\n  ros__parameters:\n    resync_time: 5\n"
    "    wait_async_done: 2\n");
  auto refused = StartManager(misnamed);
  const auto status = refused->wait_exit(30s);
  ASSERT_TRUE(status.finished()) << "still running";
  EXPECT_EQ(status.code, 1) << status.describe();
  refused->wait_output_closed(5s);
  // Both required values are in the file, but under "sleep_manger", so the node gets neither. The
  // message has to name the file and both spellings, which is why the expected text is built from
  // the path.
  EXPECT_EQ(
    test_support::CountContaining(
      *refused,
      "parameter \"resync_time\" is missing: give it an integer number of seconds, in "
      "the parameter file or as --ros-args -p resync_time:=<value>; the parameter file " +
        misnamed + " has a section \"sleep_manger\", not \"sleep_manager\""),
    1u)
    << refused->stderr_text();

  // The file is right, the node is not where it looks: renamed, or in a namespace.
  const std::string usual = dir.Write(
    "usual.yaml",
    "sleep_manager:\n  ros__parameters:\n    resync_time: 5\n    wait_async_done: 2\n");
  struct Case
  {
    std::vector<std::string> args;
    std::string hint;
  };
  const std::vector<Case> cases = {
    {{"-r", "__node:=power_manager"},
     "the parameter file " + usual +
       " has a section \"sleep_manager\", but this node runs as \"power_manager\" (renamed): "
       "name the section \"power_manager\" or \"/**\""},
    {{"-r", "__ns:=/robot"},
     "the parameter file " + usual +
       " has a section \"sleep_manager\", which is not for this node /robot/sleep_manager: name "
       "the section \"/robot/sleep_manager\" or \"/**\""},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.args.back());
    auto moved = StartManager(usual, c.args);
    ASSERT_TRUE(moved->wait_exit(30s).finished()) << "still running";
    moved->wait_output_closed(5s);
    EXPECT_EQ(test_support::CountContaining(*moved, c.hint), 1u) << moved->stderr_text();
  }
}

// The pause is set to five minutes, far beyond the waits here, so the signal arrives in the middle
// of it and the manager has to break it off to end in time.
TEST(ManagerProcess, InterruptDuringTheStartUpPauseExitsCleanly)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Yaml("    wait_reboot_done: 5\n").Timing(1, 1).ReadyAt("")));
  auto & manager = graph.manager();
  // The node has to be listed first. Before it exists, the service list would lack the lifecycle
  // services for that reason alone, and the check below would prove nothing.
  ASSERT_TRUE(test_support::WaitListed({"/sleep_manager"}));
  // The lifecycle services are made only after the pause (the node's parameter services exist
  // from the start, though nobody answers them yet).
  const auto services = Ros2({"service", "list"});
  for (const char * name :
       {"/sleep_manager/get_state", "/sleep_manager/change_state",
        "/sleep_manager/get_available_transitions"}) {
    EXPECT_FALSE(HasLine(services.out, name)) << services.out;
  }
  ASSERT_TRUE(manager.send_signal(SIGINT));
  const auto status = manager.wait_exit(20s);
  EXPECT_TRUE(status.exited) << status.describe();
  EXPECT_EQ(status.code, 0);
  // The line logged once work begins is missing, so the process ended out of the pause and did not
  // first go on with its start-up.
  EXPECT_EQ(CountMessage(manager, "sleep-manager starts work"), 0u);
}

TEST(ManagerProcess, InterruptWhileLookingForTheClientsExitsCleanly)
{
  // A listing tool that hangs, after it said it was asked.
  TempDir dir;
  // The script leaves a marker file and then hangs. With exec, the sleep takes over the script's
  // own process, so ending that process leaves no separate sleep behind.
  dir.Write("ros2", "#!/bin/sh\ntouch '" + dir.path() + "/asked'\nexec sleep 60\n", true);
  const std::string params = dir.Write(
    "params.yaml",
    ManagerParams(
      "    client_nodes: [camera, lidar]\n    resync_time: 5\n    wait_async_done: 2\n"));
  auto manager =
    StartManager(params, {}, {{"PATH", dir.path() + ":" + std::string(getenv("PATH"))}});
  const auto until = std::chrono::steady_clock::now() + 30s;
  // access returns 0 once the marker exists. The deadline runs on the steady clock, so a change of
  // the system time can neither cut the wait short nor stretch it.
  while (access((dir.path() + "/asked").c_str(), F_OK) != 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  // The loop also ends when time runs out, so the marker is checked once more. A signal sent
  // without it would hit some earlier part of start-up, not the search for clients.
  ASSERT_EQ(access((dir.path() + "/asked").c_str(), F_OK), 0) << manager->stderr_text();
  ASSERT_TRUE(manager->send_signal(SIGINT));
  // Well before the tool's time limit and its tries again.
  const auto status = manager->wait_exit(15s);
  ASSERT_TRUE(status.finished()) << "still running: " << manager->stderr_text();
  EXPECT_TRUE(status.exited) << status.describe();
  EXPECT_EQ(status.code, 0) << manager->stderr_text();
  manager->wait_output_closed(5s);
  // A listing tool that fails is fatal at start-up, but one cut off by an interrupt must not be
  // reported that way: code 0 and no FATAL line.
  EXPECT_EQ(manager->stderr_text().find("[FATAL]"), std::string::npos) << manager->stderr_text();
}

TEST(ManagerProcess, InterruptOrTerminationWhileSpinningExitsCleanly)
{
  // The signal ends the process, so each of the two gets a manager of its own.
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    test_support::ProcessGraph graph;
    ASSERT_TRUE(graph.Start(GraphPlan().Timing(1, 1)));
    auto & manager = graph.manager();
    // "timer cancel" is logged after the first tick, so the manager is known to be spinning when
    // the signal comes. The period of 1 keeps that wait short.
    ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
    ASSERT_TRUE(manager.send_signal(signal_number));
    const auto status = manager.wait_exit(20s);
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
  }
}

}  // namespace
