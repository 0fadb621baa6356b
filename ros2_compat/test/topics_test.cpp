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

// Topics of the stand-in: messages across processes, a lifecycle node's transition events and
// `ros2 topic list|echo`, checked against outputs of the real Humble CLI.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "background_spinner.hpp"
#include "cli_expect.hpp"
#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "inbox.hpp"
#include "lifecycle_msgs/msg/transition_event.hpp"
#include "process_harness.hpp"
#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"

using namespace std::chrono_literals;
using diagnostic_msgs::msg::DiagnosticArray;
using diagnostic_msgs::msg::DiagnosticStatus;
using lifecycle_msgs::msg::TransitionEvent;
using test_support::Process;
using test_support::Stream;

namespace
{

using compat_test::expect_all;
using compat_test::ros2;
using test_support::Inbox;

TransitionEvent fixed_event()
{
  TransitionEvent e;
  e.timestamp = 1234567890123456789ULL;
  e.transition.id = 3;
  e.transition.label = "activate";
  e.start_state.id = 2;
  e.start_state.label = "inactive";
  e.goal_state.id = 13;
  e.goal_state.label = "quote ' and \"double\" and \xc3\xa9";
  return e;
}

DiagnosticStatus status(
  uint8_t level, const char * name, const char * message, const char * hardware_id,
  std::vector<std::pair<const char *, const char *>> values)
{
  DiagnosticStatus s;
  s.level = level;
  s.name = name;
  s.message = message;
  s.hardware_id = hardware_id;
  for (const auto & kv : values) {
    diagnostic_msgs::msg::KeyValue entry;
    entry.key = kv.first;
    entry.value = kv.second;
    s.values.push_back(entry);
  }
  return s;
}

// The array published with the real `ros2 topic pub` when recording kRealDiagnosticsEcho.
DiagnosticArray fixed_array()
{
  DiagnosticArray a;
  a.header.stamp.sec = 12;
  a.header.stamp.nanosec = 34;
  a.header.frame_id = "fr";
  a.status.push_back(status(0, "a: b", "ok msg", "/hw", {{"k1", "v 1"}, {"in graph", "yes"}}));
  a.status.push_back(status(DiagnosticStatus::ERROR, "n2", "", "", {}));
  a.status.push_back(status(DiagnosticStatus::WARN, "w", "it's q", "#x", {}));
  a.status.push_back(status(DiagnosticStatus::STALE, "10", " lead", "tab\there", {}));
  return a;
}

// Real Humble: `ros2 topic echo /diagnostics --once` of fixed_array().
const char * const kRealDiagnosticsEcho =
  "header:\n"
  "  stamp:\n"
  "    sec: 12\n"
  "    nanosec: 34\n"
  "  frame_id: fr\n"
  "status:\n"
  "- level: \"\\0\"\n"
  "  name: 'a: b'\n"
  "  message: ok msg\n"
  "  hardware_id: /hw\n"
  "  values:\n"
  "  - key: k1\n"
  "    value: v 1\n"
  "  - key: in graph\n"
  "    value: 'yes'\n"
  "- level: \"\\x02\"\n"
  "  name: n2\n"
  "  message: ''\n"
  "  hardware_id: ''\n"
  "  values: []\n"
  "- level: \"\\x01\"\n"
  "  name: w\n"
  "  message: it's q\n"
  "  hardware_id: '#x'\n"
  "  values: []\n"
  "- level: \"\\x03\"\n"
  "  name: '10'\n"
  "  message: ' lead'\n"
  "  hardware_id: \"tab\\there\"\n"
  "  values: []\n"
  "---\n";

// Real Humble: what `ros2 topic echo` prints of one transition event, as rcl_lifecycle fills
// it (no timestamp, no transition).
std::string real_event_text(int start, const char * start_label, int goal, const char * goal_label)
{
  return "timestamp: 0\ntransition:\n  id: 0\n  label: ''\nstart_state:\n  id: " +
         std::to_string(start) + "\n  label: " + start_label +
         "\ngoal_state:\n  id: " + std::to_string(goal) + "\n  label: " + goal_label + "\n---\n";
}

/// Also a stand-in DiagnosticArray with every length the wire must carry: many statuses,
/// long strings (beyond the CLI's truncation) and many values.
DiagnosticArray large_array()
{
  DiagnosticArray a = fixed_array();
  for (int i = 0; i < 40; ++i) {
    DiagnosticStatus s =
      status(static_cast<uint8_t>(i % 4), "", std::string(300 + i, 'm').c_str(), "h", {});
    for (int k = 0; k < i; ++k) {
      diagnostic_msgs::msg::KeyValue entry;
      entry.key = "key" + std::to_string(k);
      entry.value = std::string(static_cast<size_t>(k), 'v');
      s.values.push_back(entry);
    }
    a.status.push_back(s);
  }
  return a;
}

std::unique_ptr<Process> start_publisher()
{
  auto process = std::make_unique<Process>(
    std::vector<std::string>{"/proc/self/exe", "--gtest_filter=PublisherProcess.Run"},
    std::map<std::string, std::string>{{"COMPAT_TOPIC_PUBLISHER", "1"}});
  if (!process->wait_for_line(Stream::out, "publishing", 20s)) {
    ADD_FAILURE() << "publisher process did not start: " << process->stderr_text();
  }
  return process;
}

/// Waits until some participant has a reader on `topic` (a DDS topic name).
bool wait_for_reader(const std::string & topic, const std::string & type)
{
  auto context = rclcpp::contexts::get_global_default_context();
  rclcpp::detail::DdsGraph graph(context->get_dds()->participant());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    graph.settle(0ms, 100ms, true);
    if (graph.has_endpoint(topic, type, true)) {
      return true;
    }
  }
  return false;
}

/// Polls `ros2 <args>` until its output has every one of `lines`; `result` is the last call.
bool lists_lines(
  const std::vector<std::string> & args, const std::vector<std::string> & lines,
  test_support::CommandResult & result)
{
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  do {
    result = ros2(args);
    const bool all = std::all_of(lines.begin(), lines.end(), [&result](const std::string & line) {
      return result.out.find(line + "\n") != std::string::npos;
    });
    if (all) {
      return true;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

class Topics : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"topics_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }
};

}  // namespace

// The child process: publishes the fixed messages until it is stopped.
TEST(PublisherProcess, Run)
{
  if (std::getenv("COMPAT_TOPIC_PUBLISHER") == nullptr) {
    GTEST_SKIP() << "runs only as the publisher process of the other tests";
  }
  const char * argv[] = {"publisher"};
  rclcpp::init(1, argv);
  auto node = std::make_shared<rclcpp::Node>("compat_publisher");
  auto events =
    rclcpp::create_publisher<TransitionEvent>(*node, "~/transition_event", rclcpp::QoS(10));
  auto diagnostics =
    rclcpp::create_publisher<DiagnosticArray>(*node, "/diagnostics", rclcpp::QoS(10));
  std::cout << "publishing" << std::endl;
  const DiagnosticArray small = fixed_array();
  const DiagnosticArray large = large_array();
  // Two threads publish at once on the same publishers.
  std::thread other([&] {
    while (rclcpp::ok()) {
      events->publish(fixed_event());
      std::this_thread::sleep_for(50ms);
    }
  });
  while (rclcpp::ok()) {
    diagnostics->publish(small);
    diagnostics->publish(large);
    events->publish(fixed_event());
    std::this_thread::sleep_for(50ms);
  }
  other.join();
  rclcpp::shutdown();
}

TEST_F(Topics, MessagesCrossProcessesIntactUnderBothExecutors)
{
  auto publisher = start_publisher();
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "MultiThreadedExecutor" : "SingleThreadedExecutor");
    auto node = std::make_shared<rclcpp::Node>("compat_subscriber");
    Inbox<TransitionEvent> events;
    Inbox<DiagnosticArray> arrays;
    // Both callbacks are in the node's default mutually exclusive group: never at once.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    auto guard = [&](auto && body) {
      if (running.fetch_add(1) != 0) {
        overlapped = true;
      }
      body();
      std::this_thread::sleep_for(1ms);
      running.fetch_sub(1);
    };
    auto event_sub = node->create_subscription<TransitionEvent>(
      "/compat_publisher/transition_event", rclcpp::QoS(10),
      [&](const TransitionEvent::SharedPtr m) { guard([&] { events.put(*m); }); });
    auto array_sub = node->create_subscription<DiagnosticArray>(
      "diagnostics", rclcpp::QoS(10),
      [&](const DiagnosticArray::SharedPtr m) { guard([&] { arrays.put(*m); }); });
    std::unique_ptr<rclcpp::Executor> executor;
    if (multi) {
      executor =
        std::make_unique<rclcpp::executors::MultiThreadedExecutor>(rclcpp::ExecutorOptions(), 4);
    } else {
      executor = std::make_unique<rclcpp::executors::SingleThreadedExecutor>();
    }
    executor->add_node(node);
    {
      test_support::BackgroundSpinner spinner(*executor);
      ASSERT_TRUE(events.wait_for(20, 20s));
      ASSERT_TRUE(arrays.wait_for(6, 20s));
      spinner.Stop();
    }
    executor->remove_node(node);
    EXPECT_EQ(events.at(0), fixed_event());
    EXPECT_EQ(event_sub->get_topic_name(), std::string("/compat_publisher/transition_event"));
    EXPECT_EQ(array_sub->get_topic_name(), std::string("/diagnostics"));
    // Small and large alternate; which comes first depends on when the reader matched.
    const DiagnosticArray first = arrays.at(0);
    const DiagnosticArray second = arrays.at(1);
    EXPECT_TRUE(first == fixed_array() || first == large_array());
    EXPECT_TRUE(second == fixed_array() || second == large_array());
    EXPECT_NE(first, second);
    EXPECT_FALSE(overlapped.load());
  }
}

TEST_F(Topics, ListAndEchoPrintWhatTheRealCliPrints)
{
  auto publisher = start_publisher();
  // The first call answers from a direct node and starts a daemon that the next ones ask: either
  // sees the publisher's topics once it has discovered them, on a busy machine not at once.
  test_support::CommandResult list;
  EXPECT_TRUE(
    lists_lines({"topic", "list"}, {"/diagnostics", "/compat_publisher/transition_event"}, list))
    << list.out << list.err;
  EXPECT_EQ(list.exit_code, 0);
  test_support::CommandResult typed;
  EXPECT_TRUE(lists_lines(
    {"topic", "list", "-t"},
    {"/diagnostics [diagnostic_msgs/msg/DiagnosticArray]",
     "/compat_publisher/transition_event [lifecycle_msgs/msg/TransitionEvent]"},
    typed))
    << typed.out << typed.err;

  expect_all({
    {{"topic", "echo", "/nonexistent"},
     "WARNING: topic [/nonexistent] does not appear to be published yet\n",
     "Could not determine the type for the passed topic\n",
     1},
    {{"topic", "echo", "/x", "foo", "--once"}, "", "The passed message type is invalid\n", 1},
  });

  // The type found from the graph or given; the fixed array is every other message.
  for (const std::vector<std::string> & args :
       {std::vector<std::string>{"topic", "echo", "/diagnostics", "--once"},
        std::vector<std::string>{
          "topic", "echo", "diagnostics", "diagnostic_msgs/msg/DiagnosticArray", "--once"}}) {
    std::string out;
    for (int attempt = 0; attempt < 4 && out != kRealDiagnosticsEcho; ++attempt) {
      const auto echo = ros2(args);
      EXPECT_EQ(echo.exit_code, 0) << echo.err;
      out = echo.out;
    }
    EXPECT_EQ(out, kRealDiagnosticsEcho);
  }
}

TEST_F(Topics, LifecycleNodeEventsSeenThroughEchoAsReal)
{
  // enable_communication_interface or not, rcl_lifecycle publishes the events.
  Process node(
    {test_support::bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=ev", "-p",
     "start_state:=unconfigured"});
  Process echo(
    {test_support::bin_path("ros2"), "topic", "echo", "/ev/transition_event",
     "lifecycle_msgs/msg/TransitionEvent"});
  ASSERT_TRUE(
    wait_for_reader("rt/ev/transition_event", "lifecycle_msgs::msg::dds_::TransitionEvent_"));
  for (const char * transition : {"configure", "activate", "deactivate"}) {
    const auto set = ros2({"lifecycle", "set", "/ev", transition});
    EXPECT_EQ(set.out, "Transitioning successful\n") << set.err;
  }
  const std::string expected = real_event_text(1, "unconfigured", 10, "configuring") +
                               real_event_text(10, "configuring", 2, "inactive") +
                               real_event_text(2, "inactive", 13, "activating") +
                               real_event_text(13, "activating", 3, "active") +
                               real_event_text(3, "active", 14, "deactivating") +
                               real_event_text(14, "deactivating", 2, "inactive");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (echo.stdout_text().size() < expected.size() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  echo.send_signal(SIGINT);
  const auto status = echo.wait_exit(10s);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 2);
  echo.wait_output_closed(5s);
  EXPECT_EQ(echo.stdout_text(), expected);
  EXPECT_EQ(echo.stderr_text(), "");
}

TEST_F(Topics, EventsGoOutWithoutTheCommunicationInterfaceToo)
{
  // Measured on real Humble: rcl_lifecycle makes the publisher either way.
  auto lifecycle =
    std::make_shared<rclcpp_lifecycle::LifecycleNode>("quiet", rclcpp::NodeOptions(), false);
  auto listener = std::make_shared<rclcpp::Node>("quiet_listener");
  Inbox<TransitionEvent> events;
  auto sub = listener->create_subscription<TransitionEvent>(
    "/quiet/transition_event", rclcpp::QoS(10),
    [&events](const TransitionEvent::SharedPtr m) { events.put(*m); });
  rclcpp::executors::SingleThreadedExecutor executor;
  executor.add_node(listener);
  test_support::BackgroundSpinner spinner(executor);
  ASSERT_TRUE(
    wait_for_reader("rt/quiet/transition_event", "lifecycle_msgs::msg::dds_::TransitionEvent_"));
  lifecycle->configure();
  ASSERT_TRUE(events.wait_for(2, 20s));
  EXPECT_EQ(events.at(0).start_state.label, "unconfigured");
  EXPECT_EQ(events.at(0).goal_state.label, "configuring");
  EXPECT_EQ(events.at(1).start_state.label, "configuring");
  EXPECT_EQ(events.at(1).goal_state.label, "inactive");
  spinner.Stop();
  executor.remove_node(listener);
}
