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

// The `ros2` substitute against real processes: what it prints, where, and how it exits, as the
// real Humble CLI does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_expect.hpp"
#include "process_harness.hpp"

using namespace std::chrono_literals;
using test_support::CommandResult;
using test_support::Process;

namespace
{

using compat_test::demo_node;
using compat_test::Expect;
using compat_test::expect_all;
using compat_test::ros2;

/// Polls `ros2 node list -a` until every name is listed.
bool wait_for_nodes(const std::vector<std::string> & names, std::chrono::seconds timeout = 30s)
{
  // The deadline is checked only before a call, so a slow `ros2` run can carry the wait past
  // `timeout`. The steady clock keeps a change of the system time from shortening or stretching
  // it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // `-a` lets a caller wait for hidden names such as `/_hidden` too. There is no sleep between
    // rounds, since each one starts a whole `ros2` process and waits for it, which paces the loop.
    const std::string out = ros2({"node", "list", "-a"}).out;
    const bool all = std::all_of(names.begin(), names.end(), [&out](const std::string & name) {
      // The newline pins the end of the name, so `/n` is not found in a line `/nn`. One hit per
      // name is enough: two nodes that share a name cannot be told from one here.
      return out.find(name + "\n") != std::string::npos;
    });
    if (all) {
      return true;
    }
  }
  // Time ran out with at least one name still absent. The tests wrap this in ASSERT_TRUE, so they
  // stop here instead of failing row after row.
  return false;
}

/// Polls `ros2 node list` until it shows exactly these names: a node of an earlier test that was
/// killed stays listed until its lease runs out.
bool wait_for_only_nodes(const std::string & listing, std::chrono::seconds timeout = 30s)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole text is compared, so an extra node, a missing one or another order all keep the
    // loop going. Without `-a` the CLI's own hidden node does not get in the way.
    if (ros2({"node", "list"}).out == listing) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

/// Polls `ros2 <args>` until its output matches `pattern`; `out` holds the last output.
bool listing_matches(
  const std::vector<std::string> & args, const std::regex & pattern, std::string & out,
  std::chrono::seconds timeout = 30s)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The body runs before the clock is looked at, so `out` is filled by at least one call even when
  // `timeout` is zero.
  do {
    out = ros2(args).out;
    // regex_match must cover the whole output, so an additional line before, between or after the
    // expected ones is a mismatch and leads to another try.
    if (std::regex_match(out, pattern)) {
      return true;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  // `out` still holds the listing that did not match, which the callers print as the failure
  // message.
  return false;
}

// Covers the listing of several nodes in three steps: fixed outputs with the CLI's default choice
// of daemon, then a direct call with the daemon stopped, then calls with it started again. The
// last two steps depend on the stop and start commands before them.
TEST(CliNodeList, NodesOfThreeProcessesSortedCountedAndHidden)
{
  // The nodes start in an order other than the expected one (`/n`, `/robot/drive`, `/lc_talker`),
  // so a listing in order of start would not pass. The handles stay in scope until the end of the
  // test, because every later call needs all three nodes.
  auto a = demo_node({"-r", "__node:=n"});
  auto b = demo_node({"-r", "__node:=drive", "-r", "__ns:=/robot"});
  auto c = demo_node({"-r", "__node:=lc_talker"});
  // expect_all runs each row once and does not retry, so all the nodes must be discovered before
  // the table starts.
  ASSERT_TRUE(wait_for_nodes({"/n", "/robot/drive", "/lc_talker"}));

  // Sorted by full name, namespace included: `/l` comes before `/n`, and `/n` before `/r`. The
  // same text serves for `node list` and `lifecycle nodes`, as all three are lifecycle nodes.
  const std::string three = "/lc_talker\n/n\n/robot/drive\n";
  // The options on how to discover (`--no-daemon`, `--spin-time`, `-s`) must not change the
  // answer, while `-c` replaces the names by their number alone.
  expect_all({
    {{"node", "list"}, three, "", 0},
    {{"node", "list", "--no-daemon"}, three, "", 0},
    {{"node", "list", "--spin-time", "0.2", "-s"}, three, "", 0},
    {{"node", "list", "-c"}, "3\n", "", 0},
    {{"node", "list", "--count-nodes"}, "3\n", "", 0},
    {{"lifecycle", "nodes"}, three, "", 0},
    {{"lifecycle", "nodes", "-c"}, "3\n", "", 0},
  });
  // The CLI's own node is hidden, and shown with -a: the direct node of this call, or the
  // daemon's node when the daemon answers. A direct node lists what it discovered in its spin
  // time, and a daemon just started, as ros2cli's, what it has discovered so far: on a busy
  // machine, not yet everyone.
  ASSERT_EQ(ros2({"daemon", "stop"}).exit_code, 0);
  // Filled by listing_matches while the condition is evaluated. The streamed message is built only
  // afterwards and only on failure, so it shows the last listing.
  std::string direct;
  EXPECT_TRUE(listing_matches(
    {"node", "list", "-a", "--no-daemon"},
    std::regex("/_ros2cli_[0-9]+\n/lc_talker\n/n\n/robot/drive\n"), direct))
    << direct;
  // The daemon was stopped for the direct listing above. It has to run again for the next call,
  // which expects the daemon's node name, a number and 32 hex digits, in place of the direct
  // node's number alone. In both cases the underscore sorts the CLI's node ahead of `/lc_talker`.
  ASSERT_EQ(ros2({"daemon", "start"}).exit_code, 0);
  std::string all;
  EXPECT_TRUE(listing_matches(
    {"node", "list", "-a"},
    std::regex("/_ros2cli_daemon_[0-9]+_[0-9a-f]{32}\n/lc_talker\n/n\n/robot/drive\n"), all))
    << all;

  // Every call sees every node.
  for (int i = 0; i < 20; ++i) {
    // There is no retry here, unlike in listing_matches: by now the daemon has been seen to know
    // all three nodes, so a single incomplete answer in twenty is a failure. ASSERT ends the loop
    // at the first one and names the call.
    const auto result = ros2({"node", "list"});
    ASSERT_EQ(result.out, three) << "call " << i;
  }
}

// Checks how two nodes of one name and a hidden node are shown, counted and warned about, each of
// which differs between `node list` and `lifecycle nodes`.
TEST(CliNodeList, DuplicatesWarnAndHiddenNodesNeedAll)
{
  auto n1 = demo_node({"-r", "__node:=n"});
  auto n2 = demo_node({"-r", "__node:=n"});
  // The capital letter tests the sort order: by character code `Z` comes before `_`, and `_`
  // before `n`, hence `/Zeta`, `/_hidden`, `/n` in the listings below.
  auto zeta = demo_node({"-r", "__node:=Zeta"});
  auto hidden = demo_node({"-r", "__node:=_hidden"});
  // `/n` is left out because wait_for_nodes would be content with one of the two. The loop further
  // down waits for both.
  ASSERT_TRUE(wait_for_nodes({"/Zeta", "/_hidden"}));
  const std::string warning =
    "WARNING: Be aware that are nodes in the graph that share an exact name, this can have "
    "unintended side effects.\n";
  // Both /n are seen, and a node of an earlier test that had to be killed has left the daemon's
  // graph (at the end of its DDS lease).
  ASSERT_TRUE([&]() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Two `/n` lines are required, and nothing but these three lines is accepted. Only stdout is
      // compared, so the warning on stderr does not matter yet.
      if (ros2({"node", "list"}).out == "/Zeta\n/n\n/n\n") {
        return true;
      }
    }
    return false;
  }());
  // `node list` shows both `/n` and warns on stderr, yet exits with 0. The count takes in the
  // duplicate but not the hidden node: `/Zeta`, `/n`, `/n` make 3, and no warning comes with it.
  // `lifecycle nodes` folds the two `/n` into one line, without a warning.
  expect_all({
    {{"node", "list"}, "/Zeta\n/n\n/n\n", warning, 0},
    {{"node", "list", "-c"}, "3\n", "", 0},
    {{"lifecycle", "nodes"}, "/Zeta\n/n\n", "", 0},
    {{"lifecycle", "nodes", "-a"}, "/Zeta\n/_hidden\n/n\n", "", 0},
  });
  // Kept out of the table because the name of the CLI's own node changes from run to run and needs
  // a pattern, whereas expect_all compares exact text.
  const auto all = ros2({"node", "list", "-a"});
  // Either form of the CLI's node is accepted, the daemon's or the direct one, since this call
  // does not force which of them answers.
  EXPECT_TRUE(std::regex_match(
    all.out,
    std::regex("/Zeta\n/_hidden\n/_ros2cli_(daemon_[0-9]+_[0-9a-f]{32}|[0-9]+)\n/n\n/n\n")))
    << all.out;
  EXPECT_EQ(all.err, warning);
}

// What `lifecycle list` prints for an unconfigured node. The number in brackets is the
// transition's id, and the goal is the intermediate state entered while the callback runs, not the
// state reached in the end.
const char * const kUnconfiguredList =
  "- configure [1]\n\tStart: unconfigured\n\tGoal: configuring\n"
  "- shutdown [5]\n\tStart: unconfigured\n\tGoal: shuttingdown\n";

// The complete graph that `lifecycle list -a` prints, whatever the node's current state. The ids
// of the outcomes follow from their transition: configure is 1, so its success, failure and error
// are 10, 11 and 12. The three shutdowns 5, 6 and 7 share 50 to 52, and 60 to 62 lead out of
// errorprocessing. The text is compared whole, so the order of the entries counts too.
const char * const kTransitionGraph =
  "- configure [1]\n\tStart: unconfigured\n\tGoal: configuring\n"
  "- transition_success [10]\n\tStart: configuring\n\tGoal: inactive\n"
  "- transition_failure [11]\n\tStart: configuring\n\tGoal: unconfigured\n"
  "- transition_error [12]\n\tStart: configuring\n\tGoal: errorprocessing\n"
  "- cleanup [2]\n\tStart: inactive\n\tGoal: cleaningup\n"
  "- transition_success [20]\n\tStart: cleaningup\n\tGoal: unconfigured\n"
  "- transition_failure [21]\n\tStart: cleaningup\n\tGoal: inactive\n"
  "- transition_error [22]\n\tStart: cleaningup\n\tGoal: errorprocessing\n"
  "- activate [3]\n\tStart: inactive\n\tGoal: activating\n"
  "- transition_success [30]\n\tStart: activating\n\tGoal: active\n"
  "- transition_failure [31]\n\tStart: activating\n\tGoal: inactive\n"
  "- transition_error [32]\n\tStart: activating\n\tGoal: errorprocessing\n"
  "- deactivate [4]\n\tStart: active\n\tGoal: deactivating\n"
  "- transition_success [40]\n\tStart: deactivating\n\tGoal: inactive\n"
  "- transition_failure [41]\n\tStart: deactivating\n\tGoal: active\n"
  "- transition_error [42]\n\tStart: deactivating\n\tGoal: errorprocessing\n"
  "- shutdown [5]\n\tStart: unconfigured\n\tGoal: shuttingdown\n"
  "- shutdown [6]\n\tStart: inactive\n\tGoal: shuttingdown\n"
  "- shutdown [7]\n\tStart: active\n\tGoal: shuttingdown\n"
  "- transition_success [50]\n\tStart: shuttingdown\n\tGoal: finalized\n"
  "- transition_failure [51]\n\tStart: shuttingdown\n\tGoal: finalized\n"
  "- transition_error [52]\n\tStart: shuttingdown\n\tGoal: errorprocessing\n"
  "- transition_success [60]\n\tStart: errorprocessing\n\tGoal: unconfigured\n"
  "- transition_failure [61]\n\tStart: errorprocessing\n\tGoal: finalized\n"
  "- transition_error [62]\n\tStart: errorprocessing\n\tGoal: finalized\n";

// Drives real nodes through their states by CLI calls alone. The rows of the table form one
// script: each `set` changes what the rows after it must print, so they cannot be reordered or
// dropped singly.
TEST(CliLifecycle, GetSetListDriveADemoNodeAsTheRealCli)
{
  // Only this node is told to start unconfigured. The other two are expected to report inactive
  // without any `set` that succeeded on them.
  auto n = demo_node({"-r", "__node:=n", "-p", "start_state:=unconfigured"});
  auto drive = demo_node({"-r", "__node:=drive", "-r", "__ns:=/robot"});
  auto fa = demo_node({"-r", "__node:=fa", "-p", "activate_result:=failure"});
  ASSERT_TRUE(wait_for_nodes({"/n", "/robot/drive", "/fa"}));

  // Shared by three refusals: a known label, a known id and an unknown word. The message lists
  // what the current state offers, here configure and shutdown.
  const std::string unknown_from_unconfigured =
    "Unknown transition requested, available ones are:\n- configure [1]\n- shutdown [5]\n";
  // The path of `/n` is unconfigured [1], configure to inactive [2], `3` (activate) to active [3],
  // deactivate back to inactive, and shutdown to finalized [4], where the list is empty. A name
  // without a slash is looked up in the root namespace: `n` finds `/n`, but `drive` does not find
  // `/robot/drive`. A request the CLI refuses exits with 1, whereas one the node tried and failed
  // exits with 0.
  expect_all({
    {{"lifecycle", "get", "/n"}, "unconfigured [1]\n", "", 0},
    {{"lifecycle", "list", "/n"}, kUnconfiguredList, "", 0},
    {{"lifecycle", "list", "/n", "-a"}, kTransitionGraph, "", 0},
    // Unavailable transitions never reach the node.
    {{"lifecycle", "set", "/n", "activate"}, "", unknown_from_unconfigured, 1},
    {{"lifecycle", "set", "/n", "3"}, "", unknown_from_unconfigured, 1},
    {{"lifecycle", "set", "/n", "nonsense"}, "", unknown_from_unconfigured, 1},
    {{"lifecycle", "get", "/n"}, "unconfigured [1]\n", "", 0},
    {{"lifecycle", "set", "/n", "configure"}, "Transitioning successful\n", "", 0},
    {{"lifecycle", "get", "n"}, "inactive [2]\n", "", 0},
    {{"lifecycle", "set", "/n", "3"}, "Transitioning successful\n", "", 0},
    {{"lifecycle", "get", "/n"}, "active [3]\n", "", 0},
    {{"lifecycle", "list", "/n"},
     "- deactivate [4]\n\tStart: active\n\tGoal: deactivating\n"
     "- shutdown [7]\n\tStart: active\n\tGoal: shuttingdown\n",
     "",
     0},
    {{"lifecycle", "set", "/n", "deactivate"}, "Transitioning successful\n", "", 0},
    {{"lifecycle", "get", "/robot/drive"}, "inactive [2]\n", "", 0},
    {{"lifecycle", "get"},
     "/fa: inactive [2]\n/n: inactive [2]\n/robot/drive: inactive [2]\n",
     "",
     0},
    // A callback that fails: stderr, yet exit status 0.
    {{"lifecycle", "set", "/fa", "activate"}, "", "Transitioning failed\n", 0},
    {{"lifecycle", "get", "/fa"}, "inactive [2]\n", "", 0},
    {{"lifecycle", "get", "/missing"}, "", "Node not found\n", 1},
    {{"lifecycle", "set", "drive", "configure"}, "", "Node not found\n", 1},
    {{"lifecycle", "list", "/missing"}, "", "Node not found\n", 1},
    {{"lifecycle", "set", "/n", "shutdown"}, "Transitioning successful\n", "", 0},
    {{"lifecycle", "get", "/n"}, "finalized [4]\n", "", 0},
    {{"lifecycle", "list", "/n"}, "", "", 0},
    {{"lifecycle", "set", "/n", "configure"},
     "",
     "Unknown transition requested, available ones are:\n",
     1},
  });
  // Looks for the callback's trace on the node's own stderr, so the transition is not judged by
  // the CLI's word alone. The configure row is long done, so a short wait will do.
  EXPECT_TRUE(n->wait_for_line(test_support::Stream::err, "on_configure", 1s).has_value());
}

// The listing rows come first. The calls after them share the node's state, so their order
// matters.
TEST(CliService, ListTypesAndCallsPrintWhatRos2Prints)
{
  auto n = demo_node({"-r", "__node:=n", "-p", "start_state:=unconfigured"});
  // `service list` covers the whole graph, so a node left over from an earlier test would add its
  // services to the text and the count. Waiting just for `/n` to appear would not rule that out.
  ASSERT_TRUE(wait_for_only_nodes("/n\n"));
  // A lifecycle node's five services and the six parameter services of every node.
  const std::string services =
    "/n/change_state\n/n/describe_parameters\n/n/get_available_states\n"
    "/n/get_available_transitions\n/n/get_parameter_types\n/n/get_parameters\n/n/get_state\n"
    "/n/get_transition_graph\n/n/list_parameters\n/n/set_parameters\n"
    "/n/set_parameters_atomically\n";
  // The same eleven services in the same order, each with its type. `get_transition_graph` and
  // `get_available_transitions` have one type in common, so finding by that type would yield two
  // names.
  const std::string typed =
    "/n/change_state [lifecycle_msgs/srv/ChangeState]\n"
    "/n/describe_parameters [rcl_interfaces/srv/DescribeParameters]\n"
    "/n/get_available_states [lifecycle_msgs/srv/GetAvailableStates]\n"
    "/n/get_available_transitions [lifecycle_msgs/srv/GetAvailableTransitions]\n"
    "/n/get_parameter_types [rcl_interfaces/srv/GetParameterTypes]\n"
    "/n/get_parameters [rcl_interfaces/srv/GetParameters]\n"
    "/n/get_state [lifecycle_msgs/srv/GetState]\n"
    "/n/get_transition_graph [lifecycle_msgs/srv/GetAvailableTransitions]\n"
    "/n/list_parameters [rcl_interfaces/srv/ListParameters]\n"
    "/n/set_parameters [rcl_interfaces/srv/SetParameters]\n"
    "/n/set_parameters_atomically [rcl_interfaces/srv/SetParametersAtomically]\n";
  // The change_state call with id 1 moves the node to inactive, which is why the next call offers
  // cleanup, activate and shutdown, and why `deactivate` is then answered with False, still at
  // exit status 0. Fields not given keep their defaults in the echoed request, such as id=0 beside
  // a label. The last four rows fail before any request is echoed: stdout stays empty and the exit
  // code is 1.
  expect_all({
    {{"service", "list"}, services, "", 0},
    {{"service", "list", "-t"}, typed, "", 0},
    {{"service", "list", "-c"}, "11\n", "", 0},
    {{"service", "find", "rcl_interfaces/srv/ListParameters"}, "/n/list_parameters\n", "", 0},
    {{"service", "call", "/n/get_state", "lifecycle_msgs/srv/GetState"},
     "requester: making request: lifecycle_msgs.srv.GetState_Request()\n\nresponse:\n"
     "lifecycle_msgs.srv.GetState_Response(current_state=lifecycle_msgs.msg.State(id=1, "
     "label='unconfigured'))\n\n",
     "",
     0},
    {{"service", "call", "/n/change_state", "lifecycle_msgs/srv/ChangeState",
      "{transition: {id: 1}}"},
     "requester: making request: lifecycle_msgs.srv.ChangeState_Request("
     "transition=lifecycle_msgs.msg.Transition(id=1, label=''))\n\nresponse:\n"
     "lifecycle_msgs.srv.ChangeState_Response(success=True)\n\n",
     "",
     0},
    {{"service", "call", "/n/get_available_transitions",
      "lifecycle_msgs/srv/GetAvailableTransitions"},
     "requester: making request: lifecycle_msgs.srv.GetAvailableTransitions_Request()\n\n"
     "response:\nlifecycle_msgs.srv.GetAvailableTransitions_Response(available_transitions=["
     "lifecycle_msgs.msg.TransitionDescription(transition=lifecycle_msgs.msg.Transition(id=2, "
     "label='cleanup'), start_state=lifecycle_msgs.msg.State(id=2, label='inactive'), "
     "goal_state=lifecycle_msgs.msg.State(id=11, label='cleaningup')), "
     "lifecycle_msgs.msg.TransitionDescription(transition=lifecycle_msgs.msg.Transition(id=3, "
     "label='activate'), start_state=lifecycle_msgs.msg.State(id=2, label='inactive'), "
     "goal_state=lifecycle_msgs.msg.State(id=13, label='activating')), "
     "lifecycle_msgs.msg.TransitionDescription(transition=lifecycle_msgs.msg.Transition(id=6, "
     "label='shutdown'), start_state=lifecycle_msgs.msg.State(id=2, label='inactive'), "
     "goal_state=lifecycle_msgs.msg.State(id=12, label='shuttingdown'))])\n\n",
     "",
     0},
    // An invalid transition by label: the node answers false.
    {{"service", "call", "/n/change_state", "lifecycle_msgs/srv/ChangeState",
      "{transition: {label: deactivate}}"},
     "requester: making request: lifecycle_msgs.srv.ChangeState_Request("
     "transition=lifecycle_msgs.msg.Transition(id=0, label='deactivate'))\n\nresponse:\n"
     "lifecycle_msgs.srv.ChangeState_Response(success=False)\n\n",
     "",
     0},
    {{"service", "call", "/n/get_state", "foo/srv/Bar"},
     "",
     "The passed service type is invalid\n",
     1},
    {{"service", "call", "/n/get_state", "lifecycle_msgs/msg/State"},
     "",
     "The passed type is not a service\n",
     1},
    {{"service", "call", "/n/change_state", "lifecycle_msgs/srv/ChangeState",
      "{transition: {idx: 3}}"},
     "",
     "Failed to populate field: 'Transition' object has no attribute 'idx'\n",
     1},
    {{"service", "call", "/n/change_state", "lifecycle_msgs/srv/ChangeState",
      "{transition: {id: 300}}"},
     "",
     "Failed to populate field: The 'id' field must be an unsigned integer in [0, 255]\n",
     1},
  });
}

TEST(CliParam, DemoNodeParametersAsTheRealCliShowsThem)
{
  // Overrides one parameter at the start, so the `get` row below shows a value that came from the
  // command line.
  auto n = demo_node({"-r", "__node:=n", "-p", "activate_delay_ms:=250"});
  ASSERT_TRUE(wait_for_nodes({"/n"}));
  // A value of the wrong type is refused on stderr but exits with 0, while a missing node exits
  // with 1. The names come sorted and indented by two spaces, with `use_sim_time` among the node's
  // own.
  expect_all({
    {{"param", "list", "/n"},
     "  activate_delay_ms\n  activate_failures\n  activate_result\n  configure_delay_ms\n"
     "  configure_failures\n  configure_result\n  deactivate_delay_ms\n  deactivate_failures\n"
     "  deactivate_result\n  start_state\n  use_sim_time\n",
     "",
     0},
    {{"param", "get", "/n", "activate_delay_ms"}, "Integer value is: 250\n", "", 0},
    {{"param", "set", "/n", "activate_delay_ms", "abc"},
     "",
     "Setting parameter failed: Wrong parameter type, parameter {activate_delay_ms} is of type "
     "{integer}, setting it to {string} is not allowed.\n",
     0},
    {{"param", "set", "/n", "activate_result", "failure"}, "Set parameter successful\n", "", 0},
    {{"param", "describe", "/n", "activate_result"},
     "Parameter name: activate_result\n  Type: string\n  Constraints:\n",
     "",
     0},
    {{"param", "get", "/nonode", "activate_delay_ms"}, "", "Node not found\n", 1},
  });
}

TEST(CliService, MissingServiceWaitsUntilInterrupted)
{
  // Started as a Process and not through ros2(), which returns only once the command has finished.
  // This call has to be watched and interrupted while it is still waiting.
  Process call(
    {test_support::bin_path("ros2"), "service", "call", "/missing/get_state",
     "lifecycle_msgs/srv/GetState"});
  // Seeing this line first makes sure the signal arrives during the wait for the service and not
  // during startup.
  ASSERT_TRUE(call.wait_for_line(
    test_support::Stream::out, "waiting for service to become available...", 20s));
  // Still running after half a second: a missing service is not an error that ends the call by
  // itself.
  EXPECT_FALSE(call.wait_exit(500ms).finished());
  call.send_signal(SIGINT);
  const auto status = call.wait_exit(10s);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 2);
  // The texts below are compared whole, so both streams must have reached their end before they
  // are read.
  call.wait_output_closed(5s);
  // The exact match also shows that the message appears once, is not repeated while waiting, and
  // that the interrupt adds nothing to either stream.
  EXPECT_EQ(call.stdout_text(), "waiting for service to become available...\n");
  EXPECT_EQ(call.stderr_text(), "");
}

// No demo node is needed, since these calls end while their arguments are being parsed or after
// printing help.
TEST(CliUsage, ArgumentErrorsPrintArgparseTextsAndExit2)
{
  // Usage texts that several rows share. Line breaks and indentation are part of the comparison.
  const std::string top_usage =
    "usage: ros2 [-h] [--use-python-default-buffering]\n"
    "            Call `ros2 <command> -h` for more detailed usage. ...\n";
  const std::string set_usage =
    "usage: ros2 lifecycle set [-h] [--spin-time SPIN_TIME] [-s] [--no-daemon]\n"
    "                          [--include-hidden-nodes]\n"
    "                          node_name transition\n";
  const std::string lifecycle_usage =
    "usage: ros2 lifecycle [-h]\n"
    "                      Call `ros2 lifecycle <command> -h` for more detailed\n"
    "                      usage. ...\n";
  // The usage shown tells which parser objects: a missing argument is reported by the subcommand
  // with its own usage, an unrecognized one by the top-level `ros2` parser. Errors go to stderr
  // with exit code 2. A command group named without a subcommand is no error: its help goes to
  // stdout with exit code 0.
  expect_all({
    {{"lifecycle", "set"},
     "",
     set_usage + "ros2 lifecycle set: error: the following arguments are required: "
                 "node_name, transition\n",
     2},
    {{"lifecycle", "set", "/n"},
     "",
     set_usage + "ros2 lifecycle set: error: the following arguments are required: "
                 "transition\n",
     2},
    {{"lifecycle", "list"},
     "",
     "usage: ros2 lifecycle list [-h] [--spin-time SPIN_TIME] [-s] [--no-daemon]\n"
     "                           [--include-hidden-nodes] [-a]\n"
     "                           node_name\n"
     "ros2 lifecycle list: error: the following arguments are required: node_name\n",
     2},
    {{"lifecycle", "foo"},
     "",
     lifecycle_usage +
       "ros2 lifecycle: error: argument Call `ros2 lifecycle <command> -h` "
       "for more detailed usage.: invalid choice: 'foo' (choose from 'get', 'list', 'nodes', "
       "'set')\n",
     2},
    {{"lifecycle", "get", "/n", "extra"},
     "",
     top_usage + "ros2: error: unrecognized arguments: extra\n",
     2},
    {{"service", "type", "/n/get_state", "--no-daemon"},
     "",
     top_usage + "ros2: error: unrecognized arguments: --no-daemon\n",
     2},
    {{"foo"},
     "",
     top_usage +
       "ros2: error: argument Call `ros2 <command> -h` for more detailed usage.: "
       "invalid choice: 'foo' (choose from 'daemon', 'extension_points', 'extensions', "
       "'interface', 'launch', 'lifecycle', 'node', 'param', 'pkg', 'run', 'service', 'topic')\n",
     2},
    {{"lifecycle"},
     lifecycle_usage + "\nVarious lifecycle related sub-commands\n\noptions:\n"
                       "  -h, --help            show this help message and exit\n\nCommands:\n"
                       "  get    Get lifecycle state for one or more nodes\n"
                       "  list   Output a list of available transitions\n"
                       "  nodes  Output a list of nodes with lifecycle\n"
                       "  set    Trigger lifecycle state transition\n\n"
                       "  Call `ros2 lifecycle <command> -h` for more detailed usage.\n",
     "",
     0},
    {{"node"},
     "usage: ros2 node [-h]\n"
     "                 Call `ros2 node <command> -h` for more detailed usage. ...\n\n"
     "Various node related sub-commands\n\noptions:\n"
     "  -h, --help            show this help message and exit\n\nCommands:\n"
     "  info  Output information about a node\n"
     "  list  Output a list of available nodes\n\n"
     "  Call `ros2 node <command> -h` for more detailed usage.\n",
     "",
     0},
  });
}

}  // namespace
