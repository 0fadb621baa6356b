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

// The managed-node lifecycle: in-process semantics of LifecycleNode, and the lifecycle
// services of demo_lifecycle_node processes driven over DDS.

#include <gtest/gtest.h>
#include <rcutils/logging.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "log_capture.hpp"
#include "process_harness.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

using namespace std::chrono_literals;

namespace
{

using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;
using rclcpp_lifecycle::LifecycleNode;
using StateMsg = lifecycle_msgs::msg::State;
using TransitionMsg = lifecycle_msgs::msg::Transition;
using ChangeState = lifecycle_msgs::srv::ChangeState;
using GetState = lifecycle_msgs::srv::GetState;
using GetAvailableStates = lifecycle_msgs::srv::GetAvailableStates;
using GetAvailableTransitions = lifecycle_msgs::srv::GetAvailableTransitions;

// Upper bound for a single wait on another process or service, not for a whole test. The waits
// return as soon as their condition holds, so a passing run does not spend it, while a hung demo
// fails its test instead of blocking the suite.
constexpr auto kDeadline = 20s;

// Brackets the whole run with one init and one shutdown, so the tests share a single rclcpp
// context. No test may call shutdown itself, or the nodes of the tests after it could not be
// created.
class RosEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    // Only a program name is passed, so remappings or parameters on the test binary's own command
    // line do not reach the nodes made here.
    const char * argv[] = {"lifecycle_test"};
    rclcpp::init(1, argv);
  }
  void TearDown() override { rclcpp::shutdown(); }
};

// The initialiser runs before main, which is what registers the environment ahead of
// RUN_ALL_TESTS. gtest takes ownership of the raw pointer and deletes it, so nothing here may free
// it.
const auto * const kRosEnvironment = ::testing::AddGlobalTestEnvironment(new RosEnvironment);

// Keeps nodes of different tests apart, both in the ROS graph and in logs that are filtered by
// logger name.
std::string unique_name(const char * prefix)
{
  // One counter serves all prefixes: a first call with "scripted" gives "scripted_0" and a
  // following one with "failing" gives "failing_1". The number is unique within this process only.
  static std::atomic<int> counter{0};
  return std::string(prefix) + "_" + std::to_string(counter++);
}

// The captured lines of these loggers, "SEVERITY [logger]: message", in order.
std::vector<std::string> lines_of(
  const test_support::LogCapture & capture, const std::vector<std::string> & loggers)
{
  std::vector<std::string> result;
  // The captured lines form the outer loop, so output from several loggers stays interleaved as it
  // was logged; looping over the loggers first would group it by logger. A logger listed twice
  // would yield its lines twice.
  for (const auto & line : capture.Lines()) {
    for (const auto & logger : loggers) {
      if (line.logger == logger) {
        // Severities other than these three become "OTHER", so an unexpected debug or fatal line
        // still shows up and breaks an exact comparison instead of being dropped.
        const char * severity = line.severity == RCUTILS_LOG_SEVERITY_INFO    ? "INFO"
                                : line.severity == RCUTILS_LOG_SEVERITY_WARN  ? "WARN"
                                : line.severity == RCUTILS_LOG_SEVERITY_ERROR ? "ERROR"
                                                                              : "OTHER";
        result.push_back(std::string(severity) + " [" + logger + "]: " + line.message);
      }
    }
  }
  return result;
}

// A node without lifecycle services whose callbacks record their calls and return what
// the test scripts.
class ScriptedNode
{
public:
  // The final false turns off the communication interface, so these nodes offer no lifecycle
  // services and transitions come only from direct calls.
  ScriptedNode()
  : node(std::make_shared<LifecycleNode>(unique_name("scripted"), rclcpp::NodeOptions(), false))
  {
    // Apart from "error", these names must equal the transition labels, because CallbackResultTest
    // looks up a label such as "activate" among the available transitions and uses it as the key
    // into results.
    hook(&LifecycleNode::register_on_configure, "configure");
    hook(&LifecycleNode::register_on_cleanup, "cleanup");
    hook(&LifecycleNode::register_on_shutdown, "shutdown");
    hook(&LifecycleNode::register_on_activate, "activate");
    hook(&LifecycleNode::register_on_deactivate, "deactivate");
    hook(&LifecycleNode::register_on_error, "error");
  }

  /// "on_<name>(<previous state>)" per callback, in order.
  std::vector<std::string> calls;
  /// What each callback returns; SUCCESS when absent.
  std::map<std::string, CallbackReturn> results;
  // Declared after calls and results, so it is destroyed before them; the callbacks it holds write
  // to both.
  LifecycleNode::SharedPtr node;

private:
  using Register =
    bool (LifecycleNode::*)(std::function<CallbackReturn(const rclcpp_lifecycle::State &)>);
  // The six register functions share one signature, so a member pointer lets one helper wire them
  // all. The lambda captures this, so a ScriptedNode must stay where it was built and outlive any
  // transition on its node, even if someone else keeps the shared pointer.
  void hook(Register reg, const std::string & name)
  {
    ((*node).*reg)([this, name](const rclcpp_lifecycle::State & previous) {
      // Recorded before the result is looked up, so a call is counted whatever it goes on to
      // return.
      calls.push_back("on_" + name + "(" + previous.label() + ")");
      // Looked up at call time, which lets a test change results between transitions. find is used
      // rather than operator[], since that would insert a zero value, which is not SUCCESS (97).
      auto it = results.find(name);
      return it == results.end() ? CallbackReturn::SUCCESS : it->second;
    });
  }
};

// ---------------------------------------------------------------------------------------------
// In process

struct ResultCase
{
  // Also becomes the gtest parameter name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char * name;
  std::vector<uint8_t> setup;  // transitions that reach the start state, all succeeding
  // Id requested from the start state. It must be available there, or the test stops before
  // triggering anything.
  uint8_t transition;
  // What the callback under test returns, and also the code the caller is expected to get back.
  CallbackReturn result;
  // What on_error returns. It has an effect only when result is ERROR, as on_error is not called
  // otherwise.
  CallbackReturn on_error_result;
  uint8_t expected_state;
};

// Lets gtest print a failing parameter by its case name rather than as a dump of raw bytes.
std::ostream & operator<<(std::ostream & os, const ResultCase & c) { return os << c.name; }

class CallbackResultTest : public ::testing::TestWithParam<ResultCase>
{
};

// Walks a fresh node to the start state, scripts the results, fires one transition, then compares
// the state, the returned code, the exact callback sequence and the exact log lines.
TEST_P(CallbackResultTest, result_decides_the_state_and_the_error_handling)
{
  const ResultCase & c = GetParam();
  ScriptedNode scripted;
  // results is still empty here, so the setup callbacks all succeed. The assertion ends the test
  // if the start state cannot be reached, since later checks would then be meaningless.
  for (uint8_t id : c.setup) {
    CallbackReturn code;
    scripted.node->trigger_transition(id, code);
    ASSERT_EQ(code, CallbackReturn::SUCCESS);
  }
  // Kept as a string because the node's current state object changes with the transition, while
  // the expected calls need the label from before it.
  const std::string start = scripted.node->get_current_state().label();
  std::string hook_name;
  // Derives the callback name from the transition id. Id 3 from inactive gives "activate", while
  // 5, 6 and 7 all give "shutdown", each from its own start state. If the id is not available, the
  // name stays empty and the assertion below reports it.
  for (const auto & t : scripted.node->get_available_transitions()) {
    if (t.id() == c.transition) {
      hook_name = t.label();
    }
  }
  ASSERT_FALSE(hook_name.empty()) << "transition " << int(c.transition) << " from " << start;
  // Scripted only after the setup; earlier, a case such as a failing activate could also affect
  // the transitions that lead to its start state. Clearing calls then drops what the setup
  // recorded.
  scripted.results[hook_name] = c.result;
  scripted.results["error"] = c.on_error_result;
  scripted.calls.clear();

  // Starts after the setup, so the comparison below covers the tested transition alone.
  test_support::LogCapture logs;
  CallbackReturn code = CallbackReturn::SUCCESS;
  const auto & state =
    scripted.node->trigger_transition(rclcpp_lifecycle::Transition(c.transition), code);

  // The code is that of the requested callback, not of on_error: "error_then_on_error_failure"
  // returns ERROR from activate and FAILURE from on_error, and the caller still gets ERROR.
  EXPECT_EQ(code, c.result);
  EXPECT_EQ(state.id(), c.expected_state) << state.label();
  EXPECT_EQ(scripted.node->get_current_state().id(), c.expected_state);
  std::vector<std::string> expected_calls = {"on_" + hook_name + "(" + start + ")"};
  std::vector<std::string> expected_logs;
  // An ERROR adds one on_error call and one warning, whatever on_error itself returns. The
  // callback is given the original start state, not errorprocessing: for "activate_error" the
  // calls are "on_activate(inactive)" and then "on_error(inactive)".
  if (c.result == CallbackReturn::ERROR) {
    expected_calls.push_back("on_error(" + start + ")");
    expected_logs.push_back(
      "WARN [" + std::string(scripted.node->get_name()) +
      "]: Error occurred while doing error handling.");
  }
  EXPECT_EQ(scripted.calls, expected_calls);
  // After SUCCESS or FAILURE the expected list is empty, so a stray line from the node or from
  // rcl_lifecycle fails the case.
  EXPECT_EQ(lines_of(logs, {scripted.node->get_name(), "rcl_lifecycle"}), expected_logs);
}

// One-letter names keep the table below readable with one case per row.
constexpr auto S = CallbackReturn::SUCCESS;
constexpr auto F = CallbackReturn::FAILURE;
constexpr auto E = CallbackReturn::ERROR;
constexpr uint8_t kConfigure = TransitionMsg::TRANSITION_CONFIGURE;
constexpr uint8_t kActivate = TransitionMsg::TRANSITION_ACTIVATE;
constexpr uint8_t kUnconfigured = StateMsg::PRIMARY_STATE_UNCONFIGURED;
constexpr uint8_t kInactive = StateMsg::PRIMARY_STATE_INACTIVE;
constexpr uint8_t kActive = StateMsg::PRIMARY_STATE_ACTIVE;
constexpr uint8_t kFinalized = StateMsg::PRIMARY_STATE_FINALIZED;

// The table spells out the result rules. SUCCESS moves forward and FAILURE returns to the start
// state, except for shutdown, which ends in finalized either way. ERROR hands the decision to
// on_error: its SUCCESS leads to unconfigured, its FAILURE or ERROR to finalized. Ids 5, 6 and 7
// are shutdown from unconfigured, inactive and active.
INSTANTIATE_TEST_SUITE_P(
  AllCallbacks, CallbackResultTest,
  ::testing::Values(
    ResultCase{"configure_success", {}, 1, S, S, kInactive},
    ResultCase{"configure_failure", {}, 1, F, S, kUnconfigured},
    ResultCase{"configure_error", {}, 1, E, S, kUnconfigured},
    ResultCase{"cleanup_success", {kConfigure}, 2, S, S, kUnconfigured},
    ResultCase{"cleanup_failure", {kConfigure}, 2, F, S, kInactive},
    ResultCase{"cleanup_error", {kConfigure}, 2, E, S, kUnconfigured},
    ResultCase{"activate_success", {kConfigure}, 3, S, S, kActive},
    ResultCase{"activate_failure", {kConfigure}, 3, F, S, kInactive},
    ResultCase{"activate_error", {kConfigure}, 3, E, S, kUnconfigured},
    ResultCase{"deactivate_success", {kConfigure, kActivate}, 4, S, S, kInactive},
    ResultCase{"deactivate_failure", {kConfigure, kActivate}, 4, F, S, kActive},
    ResultCase{"deactivate_error", {kConfigure, kActivate}, 4, E, S, kUnconfigured},
    ResultCase{"shutdown_unconfigured_success", {}, 5, S, S, kFinalized},
    ResultCase{"shutdown_unconfigured_failure", {}, 5, F, S, kFinalized},
    ResultCase{"shutdown_unconfigured_error", {}, 5, E, S, kUnconfigured},
    ResultCase{"shutdown_inactive_success", {kConfigure}, 6, S, S, kFinalized},
    ResultCase{"shutdown_active_failure", {kConfigure, kActivate}, 7, F, S, kFinalized},
    ResultCase{"error_then_on_error_failure", {kConfigure}, 3, E, F, kFinalized},
    ResultCase{"error_then_on_error_error", {}, 1, E, E, kFinalized}),
  [](const ::testing::TestParamInfo<ResultCase> & info) { return info.param.name; });

// Every way to ask for a transition that is not valid now. rcl warns with what was asked for
// (the id, or the label for shutdown), rclcpp adds its ERROR when it was an id, and the state
// and the caller's cb_return_code stay as they were.
struct RefusedCase
{
  const char * name;
  std::vector<uint8_t> setup;  // transitions that reach the start state
  // Returns the state by reference, so the lambdas below spell out their return type. With a
  // deduced type they would return a State by value, and the reference would refer to a temporary
  // that is already gone.
  std::function<const rclcpp_lifecycle::State &(LifecycleNode &, CallbackReturn &)> trigger;
  std::string requested;  // as the WARN names it
  // True if the request reaches rcl as an id, in which case two log lines are expected; false for
  // a request by label, which gives the warning alone.
  bool by_id;
};

// Runs each refused request on its own node and checks that nothing moved: state, result code and
// callbacks are as before, and the log holds exactly the expected lines.
TEST(LifecycleNodeTest, refused_transitions_keep_state_and_result_and_log_like_rclcpp)
{
  using rclcpp_lifecycle::State;
  using rclcpp_lifecycle::Transition;
  constexpr uint8_t kShutdownUnconfigured = TransitionMsg::TRANSITION_UNCONFIGURED_SHUTDOWN;
  const std::vector<RefusedCase> cases = {
    {"id",
     {},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & {
       // Id 3 exists in the graph but starts at inactive, so an unconfigured node refuses it.
       return n.trigger_transition(kActivate, c);
     },
     "3",
     true},
    {"transition_object",
     {},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & {
       // Id 8 is not in the transition graph at all. The object also carries a label, yet the
       // warning names the id, so the id is what gets used.
       return n.trigger_transition(Transition(8, "destroy"), c);
     },
     "8",
     true},
    {"id_of_a_result_edge",
     {},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & {
       // Id 10 is a real edge, from configuring to inactive. It is refused because the node is in
       // unconfigured, not because the id is unknown.
       return n.trigger_transition(TransitionMsg::TRANSITION_ON_CONFIGURE_SUCCESS, c);
     },
     "10",
     true},
    {"activate",
     {},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.activate(c); },
     "3",
     true},
    {"cleanup",
     {},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.cleanup(c); },
     "2",
     true},
    {"deactivate",
     {kConfigure},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.deactivate(c); },
     "4",
     true},
    {"configure",
     {kConfigure, kActivate},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.configure(c); },
     "1",
     true},
    {"activate_without_result",
     {kConfigure, kActivate},
     [](LifecycleNode & n, CallbackReturn &) -> const State & { return n.activate(); },
     "3",
     true},
    {"configure_when_finalized",
     {kShutdownUnconfigured},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.configure(c); },
     "1",
     true},
    {"shutdown_when_finalized",
     {kShutdownUnconfigured},
     [](LifecycleNode & n, CallbackReturn & c) -> const State & { return n.shutdown(c); },
     "shutdown",
     false},
    {"shutdown_without_result",
     {kShutdownUnconfigured},
     [](LifecycleNode & n, CallbackReturn &) -> const State & { return n.shutdown(); },
     "shutdown",
     false},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    // A new node per case, so a state reached in one case cannot leak into the next.
    ScriptedNode scripted;
    const std::string node = scripted.node->get_name();
    for (uint8_t id : c.setup) {
      scripted.node->trigger_transition(id);
    }
    // Id and label are stored as values, because a reference to the node's current state would
    // follow any change and the comparison would always hold.
    const uint8_t start_id = scripted.node->get_current_state().id();
    const std::string start = scripted.node->get_current_state().label();
    scripted.calls.clear();

    test_support::LogCapture logs;
    // Starts as ERROR because the scripted callbacks would return SUCCESS: a code that is still
    // ERROR afterwards shows that it was not written.
    CallbackReturn code = CallbackReturn::ERROR;
    EXPECT_EQ(c.trigger(*scripted.node, code).id(), start_id);
    EXPECT_EQ(code, CallbackReturn::ERROR);
    EXPECT_EQ(scripted.node->get_current_state().id(), start_id);
    EXPECT_TRUE(scripted.calls.empty()) << ::testing::PrintToString(scripted.calls);

    const auto lines = lines_of(logs, {node, "rcl_lifecycle"});
    // An assertion rather than an expectation, as the checks below index lines[0] and lines[1].
    ASSERT_EQ(lines.size(), c.by_id ? 2u : 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(
      lines[0], "WARN [rcl_lifecycle]: No transition matching " + c.requested +
                  " found for current state " + start);
    if (c.by_id) {
      // rcl's error string, then the source location of the library as it was built.
      const std::string error = "ERROR [" + node + "]: Unable to start transition " + c.requested +
                                " from current state " + start +
                                ": Transition is not registered., at ";
      // The directory in front of this path depends on where the library was built, so only the
      // start and the end of the line are compared and the part between is left open.
      const std::string location = "/rcl_lifecycle/src/rcl_lifecycle.c:355";
      // rfind with position 0 can match only at the start of the string, which makes this a
      // "starts with" check.
      EXPECT_EQ(lines[1].rfind(error, 0), 0u) << lines[1];
      // Requires room for both parts, so the start and the end cannot be matched by the same
      // characters.
      EXPECT_GE(lines[1].size(), error.size() + location.size()) << lines[1];
      EXPECT_EQ(lines[1].substr(lines[1].size() - location.size()), location) << lines[1];
    }
  }
}

// rclcpp_lifecycle hands out one member that it re-points on each call and trigger.
TEST(LifecycleNodeTest, current_state_reference_follows_later_transitions)
{
  ScriptedNode scripted;
  auto & node = *scripted.node;
  // Held as a reference on purpose: the checks below expect this one object to change as the node
  // moves. Code that needs an earlier state has to copy it, as the next line does.
  const rclcpp_lifecycle::State & state = node.get_current_state();
  const rclcpp_lifecycle::State copy = state;
  // Compares addresses, not values: the trigger returns the same object that get_current_state
  // handed out before.
  EXPECT_EQ(&node.configure(), &state);
  EXPECT_EQ(state.id(), kInactive);
  node.activate();
  EXPECT_EQ(state.label(), "active");
  EXPECT_EQ(&node.get_current_state(), &state);
  EXPECT_EQ(&node.configure(), &state);  // refused
  EXPECT_EQ(state.id(), kActive);
  // A copy stays at the state it was taken in.
  EXPECT_EQ(copy.id(), kUnconfigured);
  EXPECT_EQ(copy.label(), "unconfigured");
}

// A throwing callback counts as one that returned ERROR: the exception does not reach the caller,
// on_error runs, and its result picks the final state.
TEST(LifecycleNodeTest, exception_in_callback_is_an_error)
{
  ScriptedNode scripted;
  // Replaces the recording callback set up by ScriptedNode, which is why no "on_configure" entry
  // appears in the calls checked at the end.
  scripted.node->register_on_configure([](const rclcpp_lifecycle::State &) -> CallbackReturn {
    throw std::runtime_error("camera unplugged");
  });
  test_support::LogCapture logs;
  CallbackReturn code = CallbackReturn::SUCCESS;
  // Unconfigured is reached through on_error, which returns SUCCESS here because nothing is
  // scripted for it.
  EXPECT_EQ(scripted.node->configure(code).id(), kUnconfigured);
  EXPECT_EQ(code, CallbackReturn::ERROR);
  const std::string node = scripted.node->get_name();
  // The 10 in the first line is not the id of the requested transition, which is 1. Only the
  // node's own logger is compared, so lines from rcl_lifecycle would not affect this check.
  EXPECT_EQ(
    lines_of(logs, {node}),
    (std::vector<std::string>{
      "ERROR [" + node + "]: Caught exception in callback for transition 10",
      "ERROR [" + node + "]: Original error: camera unplugged",
      "WARN [" + node + "]: Error occurred while doing error handling."}));
  EXPECT_EQ(scripted.calls, std::vector<std::string>{"on_error(unconfigured)"});
}

// Overrides of the virtual hooks are what runs, until a registered function replaces them.
class FailingConfigureNode : public LifecycleNode
{
public:
  // Built without lifecycle services, like ScriptedNode, since only direct calls are tested.
  FailingConfigureNode() : LifecycleNode(unique_name("failing"), rclcpp::NodeOptions(), false) {}
  CallbackReturn on_configure(const rclcpp_lifecycle::State &) override
  {
    return CallbackReturn::FAILURE;
  }
};

TEST(LifecycleNodeTest, virtual_hooks_run_unless_a_callback_is_registered)
{
  auto node = std::make_shared<FailingConfigureNode>();
  CallbackReturn code;
  EXPECT_EQ(node->configure(code).id(), kUnconfigured);
  EXPECT_EQ(code, CallbackReturn::FAILURE);

  // From here on the registered function runs instead of the override: the same configure call
  // that just failed now reaches inactive.
  node->register_on_configure([](const rclcpp_lifecycle::State &) { return S; });
  EXPECT_EQ(node->configure(code).id(), kInactive);
  // Defaults of the base for the hooks nobody overrode.
  EXPECT_EQ(node->activate(code).id(), kActive);
  EXPECT_EQ(node->shutdown(code).id(), kFinalized);
  EXPECT_EQ(code, CallbackReturn::SUCCESS);
  // Works because the node was created by make_shared, and shows that the derived node and its
  // base share one ownership.
  EXPECT_EQ(node->shared_from_this(), node);
}

// Holds a configure callback open on a second thread while this one inspects the node. Two
// promises order the threads: entered says that the callback is running, release lets it return.
TEST(LifecycleNodeTest, during_a_callback_the_node_is_in_the_transition_state)
{
  ScriptedNode scripted;
  auto & node = *scripted.node;
  std::promise<void> entered;
  std::promise<void> release;
  auto release_future = release.get_future().share();
  // A plain variable is enough: it is written before entered is set and read after the thread has
  // been joined.
  uint8_t seen_inside = 0;
  node.register_on_configure([&](const rclcpp_lifecycle::State &) {
    // Read before entered is set, so this call cannot overlap with the get_current_state calls
    // that the main thread makes afterwards.
    seen_inside = node.get_current_state().id();
    entered.set_value();
    release_future.wait();
    return S;
  });
  // configure returns only when its callback does, so it needs a thread of its own; called here it
  // would wait for a release that never comes.
  std::thread transition([&] { node.configure(); });
  entered.get_future().wait();

  // Another thread sees the transition state, and may not start a transition meanwhile.
  EXPECT_EQ(node.get_current_state().id(), StateMsg::TRANSITION_STATE_CONFIGURING);
  EXPECT_EQ(node.get_current_state().label(), "configuring");
  {
    test_support::LogCapture logs;
    CallbackReturn code = CallbackReturn::SUCCESS;
    // The refusal returns the state the node is in, here the transition state rather than a
    // primary one.
    EXPECT_EQ(
      node.trigger_transition(kConfigure, code).id(), StateMsg::TRANSITION_STATE_CONFIGURING);
    EXPECT_EQ(code, CallbackReturn::SUCCESS);
    // Filtered to rcl_lifecycle, so just the warning is compared; lines from the node's own logger
    // are left out.
    auto lines = lines_of(logs, {"rcl_lifecycle"});
    EXPECT_EQ(
      lines,
      std::vector<std::string>{
        "WARN [rcl_lifecycle]: No transition matching 1 found for current state configuring"});
  }
  // In configuring, the edges that leave are the three results of the callback: success (10),
  // failure (11) and error (12).
  const auto transitions = node.get_available_transitions();
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_EQ(transitions[0].label(), "transition_success");

  // The callback may return only now, after the checks on the transition state. The join below
  // then ensures that the transition has finished before the final state is read.
  release.set_value();
  transition.join();
  EXPECT_EQ(seen_inside, StateMsg::TRANSITION_STATE_CONFIGURING);
  EXPECT_EQ(node.get_current_state().id(), kInactive);
}

// Writes one line per transition, such as "configure [1] unconfigured -> configuring", the same
// format as ServiceCaller::transitions. The transitions must have start and goal states, since
// reading a missing one throws.
std::string describe(const std::vector<rclcpp_lifecycle::Transition> & transitions)
{
  std::string out;
  for (const auto & t : transitions) {
    out += t.label() + " [" + std::to_string(t.id()) + "] " + t.start_state().label() + " -> " +
           t.goal_state().label() + "\n";
  }
  return out;
}

// Compares whole strings, so a change in order, id, label or target fails just as a missing entry
// does.
TEST(LifecycleNodeTest, states_and_transitions_in_registration_order)
{
  ScriptedNode scripted;
  auto & node = *scripted.node;
  std::string states;
  for (const auto & s : node.get_available_states()) {
    states += s.label() + " [" + std::to_string(s.id()) + "] ";
  }
  EXPECT_EQ(
    states,
    "unknown [0] unconfigured [1] inactive [2] active [3] finalized [4] configuring [10] "
    "cleaningup [11] shuttingdown [12] activating [13] deactivating [14] errorprocessing [15] ");

  // Result edges are numbered from the callback's transition: configure has 10 to 12, activate 30
  // to 32. The three shutdown transitions 5, 6 and 7 meet in shuttingdown and share 50 to 52. Only
  // the success of errorprocessing leads back to unconfigured; its failure and error both end in
  // finalized.
  EXPECT_EQ(
    describe(node.get_transition_graph()),
    "configure [1] unconfigured -> configuring\n"
    "transition_success [10] configuring -> inactive\n"
    "transition_failure [11] configuring -> unconfigured\n"
    "transition_error [12] configuring -> errorprocessing\n"
    "cleanup [2] inactive -> cleaningup\n"
    "transition_success [20] cleaningup -> unconfigured\n"
    "transition_failure [21] cleaningup -> inactive\n"
    "transition_error [22] cleaningup -> errorprocessing\n"
    "activate [3] inactive -> activating\n"
    "transition_success [30] activating -> active\n"
    "transition_failure [31] activating -> inactive\n"
    "transition_error [32] activating -> errorprocessing\n"
    "deactivate [4] active -> deactivating\n"
    "transition_success [40] deactivating -> inactive\n"
    "transition_failure [41] deactivating -> active\n"
    "transition_error [42] deactivating -> errorprocessing\n"
    "shutdown [5] unconfigured -> shuttingdown\n"
    "shutdown [6] inactive -> shuttingdown\n"
    "shutdown [7] active -> shuttingdown\n"
    "transition_success [50] shuttingdown -> finalized\n"
    "transition_failure [51] shuttingdown -> finalized\n"
    "transition_error [52] shuttingdown -> errorprocessing\n"
    "transition_success [60] errorprocessing -> unconfigured\n"
    "transition_failure [61] errorprocessing -> finalized\n"
    "transition_error [62] errorprocessing -> finalized\n");

  // The available transitions are the graph edges that start at the current state, in graph order,
  // so the list changes with each step below.
  EXPECT_EQ(
    describe(node.get_available_transitions()),
    "configure [1] unconfigured -> configuring\nshutdown [5] unconfigured -> shuttingdown\n");
  node.configure();
  EXPECT_EQ(
    describe(node.get_available_transitions()),
    "cleanup [2] inactive -> cleaningup\nactivate [3] inactive -> activating\n"
    "shutdown [6] inactive -> shuttingdown\n");
  node.activate();
  EXPECT_EQ(
    describe(node.get_available_transitions()),
    "deactivate [4] active -> deactivating\nshutdown [7] active -> shuttingdown\n");
}

TEST(StateTest, values_and_the_empty_label)
{
  // A default-constructed State stands for id 0, "unknown", and is valid to read.
  const rclcpp_lifecycle::State unknown;
  EXPECT_EQ(unknown.id(), 0);
  EXPECT_EQ(unknown.label(), "unknown");
  try {
    rclcpp_lifecycle::State bad(3, "");
    FAIL() << "an empty label must throw";
  } catch (const std::runtime_error & e) {
    EXPECT_STREQ(e.what(), "Lifecycle State cannot have an empty label.");
  }
  const rclcpp_lifecycle::Transition t(
    3, "activate", rclcpp_lifecycle::State(2, "inactive"),
    rclcpp_lifecycle::State(13, "activating"));
  EXPECT_EQ(t.id(), 3);
  EXPECT_EQ(t.label(), "activate");
  EXPECT_EQ(t.start_state().label(), "inactive");
  EXPECT_EQ(t.goal_state().id(), 13);
  // Pins the numbers behind the enum. None of them is 0, so a zero-initialised CallbackReturn
  // equals none of the three.
  EXPECT_EQ(static_cast<int>(S), 97);
  EXPECT_EQ(static_cast<int>(F), 98);
  EXPECT_EQ(static_cast<int>(E), 99);
}

TEST(StateTest, a_transition_made_from_an_id_has_no_start_or_goal_state)
{
  using rclcpp_lifecycle::Transition;
  const Transition by_id(TransitionMsg::TRANSITION_ACTIVATE);
  const Transition labelled(TransitionMsg::TRANSITION_ACTIVATE, "activate");
  // A copy must carry over the absence of states as well, so it goes through the same checks as
  // its source.
  const Transition copy = labelled;
  for (const Transition * t : {&by_id, &labelled, &copy}) {
    EXPECT_EQ(t->id(), kActivate);
    // Member pointers run the same check on both accessors. Each has to throw rather than return a
    // reference to a state that does not exist.
    for (auto state_of : {&Transition::start_state, &Transition::goal_state}) {
      try {
        (t->*state_of)();
        // ADD_FAILURE rather than FAIL, so the remaining accessors and transitions are still
        // checked.
        ADD_FAILURE() << "no state to return";
      } catch (const std::runtime_error & e) {
        EXPECT_STREQ(e.what(), "rcl_lifecycle_state_handle is null");
      }
    }
  }
  // An empty label is allowed for a transition made from an id, unlike for a State, whose
  // constructor throws on one.
  EXPECT_EQ(by_id.label(), "");
  EXPECT_EQ(copy.label(), "activate");

  // A copy of a transition with states owns its own.
  auto original = std::make_unique<Transition>(
    kActivate, "activate", rclcpp_lifecycle::State(kInactive, "inactive"),
    rclcpp_lifecycle::State(StateMsg::TRANSITION_STATE_ACTIVATING, "activating"));
  const Transition kept = *original;
  // Destroyed before the copy is read: a copy that merely shared the original's states would now
  // refer to freed ones.
  original.reset();
  EXPECT_EQ(kept.start_state().label(), "inactive");
  EXPECT_EQ(kept.goal_state().id(), StateMsg::TRANSITION_STATE_ACTIVATING);
}

// ---------------------------------------------------------------------------------------------
// Node names, and programs that end without shutdown

// Real rclcpp::Node has get_fully_qualified_name(); real LifecycleNode does not (its callers go
// through get_node_base_interface()).
template <typename T, typename = void>
struct HasFullyQualifiedName : std::false_type
{
};
// Chosen only if the call compiles for a const T. Otherwise substitution fails silently, the
// primary template applies and the value is false.
template <typename T>
struct HasFullyQualifiedName<
  T, std::void_t<decltype(std::declval<const T &>().get_fully_qualified_name())>> : std::true_type
{
};
// Checked at compile time, so a change to either class's interface stops the build instead of
// failing a test.
static_assert(HasFullyQualifiedName<rclcpp::Node>::value, "rclcpp::Node has it");
static_assert(!HasFullyQualifiedName<LifecycleNode>::value, "LifecycleNode must not have it");

// A node name and namespace that must be rejected, with the exact exception expected. The node
// name "ok" is valid, so in those rows the namespace alone is at fault.
struct NameCase
{
  const char * node_name;
  const char * namespace_;
  // Selects the expected exception type: InvalidNamespaceError if true, InvalidNodeNameError if
  // false.
  bool namespace_is_bad;
  // Zero-based position of the offending character in the string as given.
  size_t invalid_index;
  // The whole text, including the caret line. Two spaces and a quote precede the name, so the
  // caret stands after 3 + invalid_index spaces: 6 for "bad-name" with index 3, and 7 for
  // "/bad-ns" with index 4.
  const char * what;
};

TEST(NodeNameTest, invalid_names_throw_rclcpp_name_errors_with_rmw_texts)
{
  const std::vector<NameCase> cases = {
    {"bad-name", "", false, 3,
     "Invalid node name: node name must not contain characters other than alphanumerics or "
     "'_':\n  'bad-name'\n      ^\n"},
    {"", "", false, 0, "Invalid node name: node name must not be empty:\n  ''\n   ^\n"},
    {"1abc", "", false, 0,
     "Invalid node name: node name must not start with a number:\n  '1abc'\n   ^\n"},
    // rcl checks "/bad-ns", rclcpp then describes what it was given.
    {"ok", "bad-ns", true, 0,
     "Invalid namespace: namespace must be absolute, it must lead with a '/':\n  'bad-ns'\n"
     "   ^\n"},
    {"ok", "/bad-ns", true, 4,
     "Invalid namespace: namespace must not contain characters other than alphanumerics, '_', "
     "or '/':\n  '/bad-ns'\n       ^\n"},
    {"ok", "/foo/", true, 4,
     "Invalid namespace: namespace must not end with a '/', unless only a '/':\n  '/foo/'\n"
     "       ^\n"},
    {"ok", "/1a", true, 1,
     "Invalid namespace: namespace must not have a token that starts with a number:\n  '/1a'\n"
     "    ^\n"},
    {"ok", "//a", true, 1,
     "Invalid namespace: namespace must not contain repeated '/':\n  '//a'\n    ^\n"},
  };
  // Both node classes run through the same table, so they have to agree on exception type, index
  // and text.
  const std::vector<std::pair<const char *, std::function<void(const NameCase &)>>> kinds = {
    {"Node", [](const NameCase & c) { rclcpp::Node(c.node_name, c.namespace_); }},
    {"LifecycleNode", [](const NameCase & c) { LifecycleNode(c.node_name, c.namespace_); }},
  };
  for (const auto & [kind, construct] : kinds) {
    for (const auto & c : cases) {
      SCOPED_TRACE(std::string(kind) + " '" + c.node_name + "' in '" + c.namespace_ + "'");
      // Which handler runs tells a bad name from a bad namespace. An exception of another type is
      // not caught here, and gtest reports it as a failure.
      try {
        construct(c);
        ADD_FAILURE() << "no exception";
      } catch (const rclcpp::exceptions::InvalidNamespaceError & e) {
        EXPECT_TRUE(c.namespace_is_bad);
        EXPECT_EQ(e.invalid_index, c.invalid_index);
        EXPECT_STREQ(e.what(), c.what);
      } catch (const rclcpp::exceptions::InvalidNodeNameError & e) {
        EXPECT_FALSE(c.namespace_is_bad);
        EXPECT_EQ(e.invalid_index, c.invalid_index);
        EXPECT_STREQ(e.what(), c.what);
      }
    }
  }

  // The name given is checked before any remapping.
  rclcpp::NodeOptions remapped;
  // The remapping would produce the valid name "good", yet construction still has to fail on
  // "bad-name".
  remapped.arguments({"--ros-args", "-r", "__node:=good"});
  EXPECT_THROW(LifecycleNode("bad-name", remapped), rclcpp::exceptions::InvalidNodeNameError);
  // A relative namespace is accepted if it is valid once it has a leading slash: "relative/ns"
  // becomes "/relative/ns".
  const LifecycleNode relative(unique_name("ok"), "relative/ns");
  EXPECT_STREQ(relative.get_namespace(), "/relative/ns");
}

// A program that returns from main without rclcpp::shutdown(), as several of
// rclcpp_lifecycle's own test programs do.
TEST(ProcessExitTest, a_program_that_ends_without_shutdown_exits_0)
{
  // The mode is passed to the helper program as its one argument, and each mode must end cleanly
  // by itself.
  for (const char * mode : {"return", "keep_node"}) {
    SCOPED_TRACE(mode);
    const auto result = test_support::run_and_capture(
      {test_support::bin_path("compat_exit_without_shutdown"), mode}, kDeadline);
    ASSERT_FALSE(result.timed_out) << result.err;
    // The signal is printed as well, since a crash during teardown after main ends the process
    // that way and an exit code alone would not explain it.
    EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << "\n" << result.err;
    // Proves that the program got as far as a configured node, so an early return cannot pass as a
    // clean exit.
    EXPECT_NE(result.out.find("reached inactive\n"), std::string::npos) << result.out;
  }
}

// ---------------------------------------------------------------------------------------------
// Over DDS

// A client node spun in the background, with one client per service name.
class ServiceCaller
{
public:
  // Starts the spinning thread last, when the node and the executor exist. Answers are handled on
  // that thread, which lets the calling thread block on a future. For the same reason call must
  // not be used from a callback of this node: the single executor thread would wait for itself.
  ServiceCaller() : node_(std::make_shared<rclcpp::Node>(unique_name("lifecycle_test_client")))
  {
    executor_.add_node(node_);
    spinner_ = std::thread([this] { executor_.spin(); });
  }
  ~ServiceCaller()
  {
    // cancel makes spin return, and only then can the join finish. Without the join, destroying a
    // running std::thread would terminate the program.
    executor_.cancel();
    spinner_.join();
  }

  // Sends a request and returns at once with a future, after waiting for the service the first
  // time a name is used. The client map has no lock, so calls should come from one thread.
  template <typename ServiceT>
  std::shared_future<typename ServiceT::Response::SharedPtr> async_call(
    const std::string & name, typename ServiceT::Request::SharedPtr request = nullptr)
  {
    // operator[] adds a null entry for a new name. It is filled only once the service has
    // appeared, so after a timeout the next call for that name tries again.
    auto & base = clients_[name];
    if (!base) {
      auto client = node_->create_client<ServiceT>(name);
      // This is where a test waits for a demo process that it has just started; no separate
      // start-up wait is needed.
      if (!client->wait_for_service(kDeadline)) {
        throw std::runtime_error("service " + name + " did not appear");
      }
      base = client;
    }
    // An unchecked cast: a service name must be used with the same ServiceT as in its first call,
    // because the map stores only the base class.
    auto client = std::static_pointer_cast<rclcpp::Client<ServiceT>>(base);
    // The requests that carry no data can be left out by the caller; a default-constructed one is
    // sent for them.
    if (!request) {
      request = std::make_shared<typename ServiceT::Request>();
    }
    return client->async_send_request(request).future.share();
  }

  // The blocking form of async_call. It throws when there is no answer in time, which ends the
  // test with the service name in the message.
  template <typename ServiceT>
  typename ServiceT::Response::SharedPtr call(
    const std::string & name, typename ServiceT::Request::SharedPtr request = nullptr)
  {
    auto future = async_call<ServiceT>(name, request);
    if (future.wait_for(kDeadline) != std::future_status::ready) {
      throw std::runtime_error("no answer from " + name);
    }
    return future.get();
  }

  // Asks for a transition by id, by label or by both, and returns the success flag of the answer.
  // A label that is not empty decides over the id, so callers that go by label pass 0 as the id.
  bool change_state(const std::string & node, uint8_t id, const std::string & label = "")
  {
    auto request = std::make_shared<ChangeState::Request>();
    request->transition.id = id;
    request->transition.label = label;
    return call<ChangeState>(node + "/change_state", request)->success;
  }

  // Formats the answer like "active [3]", so one comparison covers both label and id. The node
  // name needs its leading slash, as the service name is built from it directly.
  std::string get_state(const std::string & node)
  {
    auto state = call<GetState>(node + "/get_state")->current_state;
    return state.label + " [" + std::to_string(state.id) + "]";
  }

  // Produces the same lines as describe does in process, so both kinds of test can expect the same
  // text. The service is a parameter because the available transitions and the full graph share
  // one message type.
  std::string transitions(const std::string & service)
  {
    std::string out;
    const auto response = call<GetAvailableTransitions>(service);
    for (const auto & d : response->available_transitions) {
      out += d.transition.label + " [" + std::to_string(d.transition.id) + "] " +
             d.start_state.label + " -> " + d.goal_state.label + "\n";
    }
    return out;
  }

  rclcpp::Node::SharedPtr node() { return node_; }

private:
  rclcpp::Node::SharedPtr node_;
  rclcpp::executors::SingleThreadedExecutor executor_;
  std::thread spinner_;
  std::map<std::string, std::shared_ptr<rclcpp::ClientBase>> clients_;
};

// Starts the demo in a child process under the given node name, with each parameter passed as its
// own "-p name:=value" pair. It does not wait for the node to come up; the first service call or
// log wait does that.
std::unique_ptr<test_support::Process> start_demo(
  const std::string & name, const std::vector<std::string> & parameters)
{
  std::vector<std::string> argv = {
    test_support::bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=" + name};
  for (const auto & p : parameters) {
    argv.push_back("-p");
    argv.push_back(p);
  }
  return std::make_unique<test_support::Process>(argv);
}

// Where each of `needles` first occurs in `text` after the previous one; npos if absent.
std::vector<size_t> positions_in_order(
  const std::string & text, const std::vector<std::string> & needles)
{
  std::vector<size_t> result;
  size_t from = 0;
  for (const auto & needle : needles) {
    const size_t at = text.find(needle, from);
    result.push_back(at);
    // A missing needle leaves the search position alone, so one gap does not hide later matches.
    // For "abcb" and the needles b, x, b the result is 1, npos, 3.
    if (at != std::string::npos) {
      from = at + needle.size();
    }
  }
  return result;
}

size_t count(const std::string & text, const std::string & needle)
{
  size_t n = 0;
  // Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// Drives one demo process through refusals, configure, activate and shutdown over its services,
// then checks that its log tells the same story in the same order.
TEST(DemoNodeServicesTest, state_machine_driven_from_another_process)
{
  const std::string name = unique_name("lc_demo");
  const std::string fqn = "/" + name;
  auto demo = start_demo(name, {"start_state:=unconfigured"});
  ServiceCaller caller;

  EXPECT_EQ(caller.get_state(fqn), "unconfigured [1]");
  EXPECT_EQ(
    caller.transitions(fqn + "/get_available_transitions"),
    "configure [1] unconfigured -> configuring\nshutdown [5] unconfigured -> shuttingdown\n");

  // Invalid id: rcl's WARN and rclcpp's ERROR; invalid label: the WARN only.
  EXPECT_FALSE(caller.change_state(fqn, 3));
  // The refusal answer may arrive before the log does. Waiting for the ERROR, the second of the
  // two lines, puts both in place before the next request adds its own.
  ASSERT_TRUE(demo->wait_for_line("Unable to start transition 3", kDeadline))
    << demo->stderr_text();
  // Refused by label: id 0 plays no part, and the warning names the label instead of a number.
  EXPECT_FALSE(caller.change_state(fqn, 0, "deactivate"));
  ASSERT_TRUE(demo->wait_for_line("No transition matching deactivate", kDeadline))
    << demo->stderr_text();
  EXPECT_EQ(caller.get_state(fqn), "unconfigured [1]");

  // The label wins over the id.
  EXPECT_TRUE(caller.change_state(fqn, 4, "configure"));
  EXPECT_TRUE(caller.change_state(fqn, TransitionMsg::TRANSITION_ACTIVATE));
  // Reaching active shows that configure really ran: id 4 would have been deactivate, which an
  // unconfigured node refuses, and activate needs inactive first.
  EXPECT_EQ(caller.get_state(fqn), "active [3]");
  EXPECT_EQ(
    caller.transitions(fqn + "/get_available_transitions"),
    "deactivate [4] active -> deactivating\nshutdown [7] active -> shuttingdown\n");

  std::string states;
  const auto available = caller.call<GetAvailableStates>(fqn + "/get_available_states");
  for (const auto & s : available->available_states) {
    states += s.label + " ";
  }
  EXPECT_EQ(
    states,
    "unknown unconfigured inactive active finalized configuring cleaningup "
    "shuttingdown activating deactivating errorprocessing ");
  const std::string graph = caller.transitions(fqn + "/get_transition_graph");
  // One newline per edge, so 25 is the size of the full graph, which does not depend on the
  // current state.
  EXPECT_EQ(count(graph, "\n"), 25u) << graph;
  EXPECT_EQ(graph.rfind("configure [1] unconfigured -> configuring\n", 0), 0u) << graph;

  EXPECT_TRUE(caller.change_state(fqn, 0, "shutdown"));
  EXPECT_EQ(caller.get_state(fqn), "finalized [4]");
  // No edge leaves finalized, so the list is empty.
  EXPECT_EQ(caller.transitions(fqn + "/get_available_transitions"), "");

  // Starts with the bracket that closes the timestamp field, so the match is tied to this logger's
  // own column and not to the same name inside a message.
  const std::string prefix = "] [" + name + "]: ";
  // The answer can come back before the demo's last log line has reached the pipe.
  ASSERT_TRUE(demo->wait_for_line(prefix + "on_shutdown: delay=0ms result=success", kDeadline))
    << demo->stderr_text();
  const std::string log = demo->stderr_text();
  // The pieces on either side of the timestamps and the build path are separate needles, since
  // those parts vary. Each is searched after the one before it, which checks the order as well.
  const auto at = positions_in_order(
    log,
    {"[WARN] [", "[rcl_lifecycle]: No transition matching 3 found for current state unconfigured\n",
     "[ERROR] [",
     prefix + "Unable to start transition 3 from current state unconfigured: "
              "Transition is not registered., at ",
     "/rcl/rcl_lifecycle/src/rcl_lifecycle.c:355\n", "[WARN] [",
     "[rcl_lifecycle]: No transition matching deactivate found for current state "
     "unconfigured\n",
     prefix + "on_configure: delay=0ms result=success\n",
     prefix + "on_activate: delay=0ms result=success\n",
     prefix + "on_shutdown: delay=0ms result=success\n"});
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_NE(at[i], std::string::npos) << "line " << i << " missing or out of order:\n" << log;
  }
  // Two requests were refused but only one went by id, so the ERROR appears once; the refusal by
  // label leaves just its warning.
  EXPECT_EQ(count(log, "Unable to start transition"), 1u) << log;
}

// One demo start-up configuration, the transitions then requested by label, and the log lines
// these must leave.
struct DemoCase
{
  // Used as the gtest parameter name and as the prefix of the node name, so it has to be valid as
  // both: letters, digits and underscores, not starting with a digit.
  const char * name;
  // Each entry is a whole "name:=value" assignment, handed to the demo unchanged.
  std::vector<std::string> parameters;
  // label to request, expected success, expected state afterwards
  std::vector<std::tuple<std::string, bool, std::string>> steps;
  std::vector<std::string> log;  // demo lines after the start-up ones, in order
};

std::ostream & operator<<(std::ostream & os, const DemoCase & c) { return os << c.name; }

class DemoResultTest : public ::testing::TestWithParam<DemoCase>
{
};

// Requests the steps one after another and checks the success flag and the state after each, then
// waits for the demo's log to hold the expected lines in order.
TEST_P(DemoResultTest, callback_results_seen_through_the_services)
{
  const DemoCase & c = GetParam();
  const std::string name = unique_name(c.name);
  auto demo = start_demo(name, c.parameters);
  ServiceCaller caller;
  for (const auto & [label, success, state] : c.steps) {
    SCOPED_TRACE(label);
    // Requested by label, with id 0, so the table does not need the different shutdown or activate
    // ids.
    EXPECT_EQ(caller.change_state("/" + name, 0, label), success);
    EXPECT_EQ(caller.get_state("/" + name), state);
  }
  // An answer can come back before the demo's log line of that transition reaches the pipe, and
  // the last line may repeat an earlier one: wait until the whole sequence is there.
  std::vector<std::string> needles;
  for (const auto & line : c.log) {
    needles.push_back("] [" + name + "]: " + line + "\n");
  }
  // One deadline for the whole polling loop rather than for each line.
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  std::string log = demo->stderr_text();
  auto at = positions_in_order(log, needles);
  // Each round reads the full text again and matches from the beginning, because a position
  // depends on the needles before it. The loop ends when nothing is missing or the time is up, and
  // the check below then names the lines that did not arrive.
  while (std::find(at.begin(), at.end(), std::string::npos) != at.end() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = demo->stderr_text();
    at = positions_in_order(log, needles);
  }
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << c.log[i] << "\n" << log;
  }
  EXPECT_EQ(count(log, "Error occurred"), count(log, "result=error")) << log;
}

// Without a start_state parameter the demo comes up inactive, so those rows can begin with
// activate. A failure count applies before the configured result: activate_failures:=2 gives two
// failures and then a success, and deactivate_failures:=1 with deactivate_result:=error gives one
// failure and then the error.
INSTANTIATE_TEST_SUITE_P(
  DemoParameters, DemoResultTest,
  ::testing::Values(
    DemoCase{
      "activate_failure",
      {"activate_result:=failure"},
      {{"activate", false, "inactive [2]"}},
      {"on_configure: delay=0ms result=success", "on_activate: delay=0ms result=failure"}},
    DemoCase{
      "activate_error",
      {"activate_result:=error"},
      {{"activate", false, "unconfigured [1]"}},
      {"on_activate: delay=0ms result=error", "Error occurred while doing error handling.",
       "on_error: delay=0ms result=success"}},
    DemoCase{
      "deactivate_failure",
      {"start_state:=active", "deactivate_result:=failure"},
      {{"deactivate", false, "active [3]"}},
      {"on_activate: delay=0ms result=success", "on_deactivate: delay=0ms result=failure"}},
    DemoCase{
      "deactivate_error",
      {"start_state:=active", "deactivate_result:=error"},
      {{"deactivate", false, "unconfigured [1]"}, {"configure", true, "inactive [2]"}},
      {"on_deactivate: delay=0ms result=error", "Error occurred while doing error handling.",
       "on_error: delay=0ms result=success", "on_configure: delay=0ms result=success"}},
    DemoCase{
      "first_activations_fail",
      {"activate_failures:=2"},
      {{"activate", false, "inactive [2]"},
       {"activate", false, "inactive [2]"},
       {"activate", true, "active [3]"}},
      {"on_activate: delay=0ms result=failure", "on_activate: delay=0ms result=failure",
       "on_activate: delay=0ms result=success"}},
    DemoCase{
      "first_deactivation_fails",
      {"start_state:=active", "deactivate_failures:=1", "deactivate_result:=error"},
      {{"deactivate", false, "active [3]"}, {"deactivate", false, "unconfigured [1]"}},
      {"on_deactivate: delay=0ms result=failure", "on_deactivate: delay=0ms result=error"}}),
  [](const ::testing::TestParamInfo<DemoCase> & info) { return info.param.name; });

// Checks that requests sent during a slow callback wait for it, so a client sees the state after
// the transition and not one in the middle.
TEST(DemoNodeServicesTest, a_long_transition_holds_every_other_service)
{
  const std::string name = unique_name("lc_slow");
  const std::string fqn = "/" + name;
  auto demo = start_demo(name, {"activate_delay_ms:=1500"});
  ServiceCaller caller;
  // Also connects the get_state client, so the later call does not spend the 1.5 second delay on
  // discovery.
  ASSERT_EQ(caller.get_state(fqn), "inactive [2]");
  caller.transitions(fqn + "/get_available_transitions");  // connect the client before

  auto request = std::make_shared<ChangeState::Request>();
  request->transition.label = "activate";
  // Sent without waiting, since the blocking form would return only after the transition and leave
  // nothing to observe.
  auto activation = caller.async_call<ChangeState>(fqn + "/change_state", request);
  // Makes sure that the demo has taken up the activation. Without this wait get_state might be
  // served first and answer "inactive".
  ASSERT_TRUE(demo->wait_for_line("on_activate: delay=1500ms", kDeadline)) << demo->stderr_text();

  // Answered only once on_activate returned, so never "activating".
  EXPECT_EQ(caller.get_state(fqn), "active [3]");
  EXPECT_EQ(
    caller.transitions(fqn + "/get_available_transitions"),
    "deactivate [4] active -> deactivating\nshutdown [7] active -> shuttingdown\n");
  ASSERT_EQ(activation.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(activation.get()->success);
}

// The lifecycle services of `fqn` that a client finds, each waited for up to `timeout`.
std::string served(rclcpp::Node & node, const std::string & fqn, std::chrono::milliseconds timeout)
{
  // Names are appended in probe order, each followed by a space, so the result can be compared
  // with one fixed string.
  std::string out;
  // The client type differs per service, hence the generic parameter. Each client is gone when its
  // probe ends. The timeout applies per service, so a node that serves none takes five of them:
  // 2.5 seconds at 500 ms.
  auto probe = [&](auto client, const char * name) {
    if (client->wait_for_service(timeout)) {
      out += std::string(name) + " ";
    }
  };
  probe(node.create_client<ChangeState>(fqn + "/change_state"), "change_state");
  probe(node.create_client<GetState>(fqn + "/get_state"), "get_state");
  probe(
    node.create_client<GetAvailableStates>(fqn + "/get_available_states"), "get_available_states");
  probe(
    node.create_client<GetAvailableTransitions>(fqn + "/get_available_transitions"),
    "get_available_transitions");
  // The full graph uses the same service type as the available transitions; only the name differs.
  probe(
    node.create_client<GetAvailableTransitions>(fqn + "/get_transition_graph"),
    "get_transition_graph");
  return out;
}

TEST(LifecycleServicesTest, without_the_communication_interface_no_lifecycle_service_is_served)
{
  // Built with the default arguments, which enable the communication interface. The node is never
  // spun: wait_for_service needs discovery alone, not an answer.
  auto with = std::make_shared<LifecycleNode>(unique_name("lc_with"));
  auto without =
    std::make_shared<LifecycleNode>(unique_name("lc_without"), rclcpp::NodeOptions(), false);
  // Its probe clients come and go, so no executor spins it.
  auto prober = std::make_shared<rclcpp::Node>(unique_name("lifecycle_test_prober"));
  // The name is taken through the base interface, since LifecycleNode has no
  // get_fully_qualified_name of its own.
  EXPECT_EQ(
    served(*prober, with->get_node_base_interface()->get_fully_qualified_name(), kDeadline),
    "change_state get_state get_available_states get_available_transitions "
    "get_transition_graph ");
  // The served ones are discovered by now, so a missing one will not turn up later.
  EXPECT_EQ(
    served(*prober, without->get_node_base_interface()->get_fully_qualified_name(), 500ms), "");
  // Without services the state machine still works through direct calls.
  CallbackReturn code;
  EXPECT_EQ(without->configure(code).id(), kInactive);
  EXPECT_EQ(code, CallbackReturn::SUCCESS);
}

// A bad value has to stop the demo before it configures, with exit code 1 and a single fatal line
// that names the parameter.
TEST(DemoNodeStartupTest, bad_parameters_exit_with_one_fatal_line)
{
  // Pairs the assignment with the parameter name the log must mention. The rows cover unknown
  // words, a negative delay and text where a number is expected.
  const std::vector<std::pair<std::string, std::string>> cases = {
    {"activate_result:=maybe", "activate_result"},
    {"deactivate_result:=ok", "deactivate_result"},
    {"start_state:=sleeping", "start_state"},
    {"activate_delay_ms:=-5", "activate_delay_ms"},
    {"deactivate_failures:=many", "deactivate_failures"},
  };
  for (const auto & [parameter, named] : cases) {
    SCOPED_TRACE(parameter);
    auto demo = start_demo(unique_name("lc_bad"), {parameter});
    const auto status = demo->wait_exit(kDeadline);
    // An assertion, because the exit code means nothing if the process is still running at the
    // deadline.
    ASSERT_TRUE(status.exited) << demo->stderr_text();
    EXPECT_EQ(status.code, 1);
    const std::string log = demo->stderr_text();
    EXPECT_EQ(count(log, "[FATAL]"), 1u) << log;
    EXPECT_NE(log.find(named), std::string::npos) << log;
    // No trace of on_configure means that the value was rejected before any transition ran.
    EXPECT_EQ(log.find("on_configure"), std::string::npos) << log;
  }
}

}  // namespace
