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

// Real ROS 2 Humble lifecycle nodes in a graph with the stand-in: the manager wakes and sleeps
// them stage by stage, and the stand-in's `ros2` lists and drives one as the real tool does.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "real_humble.hpp"

namespace
{

using namespace std::chrono_literals;
using interop::Describe;
using interop::Interop;
using interop::RealLifecycleGet;
using interop::RealRos2;
using interop::RealWaitListed;
using interop::StartRealTalker;
using test_support::CommandResult;
using test_support::CountContaining;
using test_support::GraphPlan;
using test_support::LifecycleGet;
using test_support::Ros2;
using test_support::Stream;
using test_support::WaitInOrder;
using test_support::WaitListed;

std::string WithoutWaitingLine(const std::string & out)
{
  std::string kept;
  for (const auto & line : test_support::SplitLines(out)) {
    if (line != "waiting for service to become available...") {
      kept += line + "\n";
    }
  }
  return kept;
}

TEST_F(Interop, StandInManagerWakesAndSleepsRealNodesStageByStage)
{
  // TC waits for TA and TB; its index comes first, so only the constraint puts it last.
  const std::vector<std::string> names = {"TC", "TA", "TB"};
  std::vector<std::unique_ptr<interop::RealProcess>> talkers;
  for (const auto & name : names) {
    talkers.push_back(StartRealTalker(name));
  }
  ASSERT_TRUE(RealWaitListed({"lifecycle", "nodes"}, {"/TA", "/TB", "/TC"}));
  // Configured concurrently: each real call takes a second or two.
  std::vector<std::future<CommandResult>> configured;
  for (const auto & name : names) {
    configured.push_back(std::async(std::launch::async, [name] {
      return RealRos2({"lifecycle", "set", "/" + name, "configure"});
    }));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const CommandResult result = configured[i].get();
    ASSERT_TRUE(test_support::HasLine(result.out, "Transitioning successful"))
      << names[i] << ": " << Describe(result);
    EXPECT_TRUE(talkers[i]->wait_for_line(Stream::err, "on_configure() is called.", 10s));
  }
  // The manager's presence probe asks this build's `ros2`, which must see the real nodes.
  ASSERT_TRUE(WaitListed({"/TA", "/TB", "/TC"}));

  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .OtherClient("TC")
                            .OtherClient("TA")
                            .OtherClient("TB")
                            .Constraint("TC", {"TA", "TB"})
                            .Timing(300, 10)));
  auto & manager = graph.manager();
  EXPECT_TRUE(
    WaitInOrder(manager, {"wake-up stages: [TA TB] -> [TC]", "sleep stages: [TC] -> [TA TB]"}))
    << manager.stderr_text();
  EXPECT_EQ(CountContaining(manager, "not exit"), 0u) << manager.stderr_text();
  ASSERT_TRUE(RealWaitListed({"lifecycle", "nodes"}, {"/sleep_manager"}));

  // A wake-up, then a sleep, each asked for by the real tool. lifecycle_talker spends 2 s in
  // on_activate: each stage takes that long. Clients of one stage start in parallel: their
  // "Syncing" lines may come in either order, so each order is checked on its own.
  struct Step
  {
    const char * transition;
    std::vector<std::vector<std::string>> orders;
    const char * callback;
    const char * client_state;
    const char * manager_state;
  };
  const std::vector<Step> steps = {
    {"awake",
     {{"awake_call. unsync", "TA Syncing target state: wake", "TA woke up", "TB woke up",
       "TC Syncing target state: wake", "TC woke up", "sync awake success"},
      {"awake_call. unsync", "TB Syncing target state: wake", "TA woke up"}},
     "on_activate() is called.",
     "active [3]",
     "wake [3]"},
    {"sleep",
     {{"sync awake success", "sleep_call. wake", "TC Syncing target state: sleep", "TC sleep",
       "TA Syncing target state: sleep", "TA sleep", "TB sleep", "sync sleep success"},
      {"TC sleep", "TB Syncing target state: sleep", "TB sleep"}},
     "on_deactivate() is called.",
     "inactive [2]",
     "sleep [2]"},
  };
  for (const auto & step : steps) {
    SCOPED_TRACE(step.transition);
    const CommandResult set =
      RealRos2({"lifecycle", "set", "/sleep_manager", step.transition}, 60s);
    EXPECT_TRUE(test_support::HasLine(set.out, "Transitioning successful")) << Describe(set);
    for (const auto & order : step.orders) {
      EXPECT_TRUE(WaitInOrder(manager, order)) << manager.stderr_text();
    }
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(talkers[i]->wait_for_line(Stream::err, step.callback, 10s)) << names[i];
      EXPECT_EQ(RealLifecycleGet("/" + names[i]), step.client_state) << names[i];
    }
    EXPECT_EQ(RealLifecycleGet("/sleep_manager"), step.manager_state);
  }
  EXPECT_EQ(CountContaining(manager, "sync fail"), 0u) << manager.stderr_text();
}

TEST_F(Interop, StandInToolListsAndDrivesARealNode)
{
  auto talker = StartRealTalker("sub_talker");
  ASSERT_TRUE(WaitListed({"/sub_talker"}));
  // A lifecycle node to the stand-in once its get_state service is seen as well.
  const auto until = std::chrono::steady_clock::now() + 20s;
  CommandResult nodes = Ros2({"lifecycle", "nodes"});
  while (!test_support::HasLine(nodes.out, "/sub_talker") &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200ms);
    nodes = Ros2({"lifecycle", "nodes"});
  }
  EXPECT_TRUE(test_support::HasLine(nodes.out, "/sub_talker")) << Describe(nodes);
  EXPECT_EQ(LifecycleGet("/sub_talker"), "unconfigured [1]");

  const CommandResult configure = Ros2({"lifecycle", "set", "/sub_talker", "configure"});
  EXPECT_TRUE(test_support::HasLine(configure.out, "Transitioning successful"))
    << Describe(configure);
  EXPECT_TRUE(talker->wait_for_line(Stream::err, "on_configure() is called.", 10s));
  EXPECT_EQ(LifecycleGet("/sub_talker"), "inactive [2]");
  EXPECT_EQ(RealLifecycleGet("/sub_talker"), "inactive [2]");

  // Both tools print the same for the same question to the same real node.
  const std::vector<std::vector<std::string>> questions = {
    {"lifecycle", "get", "/sub_talker"},
    {"lifecycle", "list", "/sub_talker"},
    {"service", "call", "/sub_talker/get_state", "lifecycle_msgs/srv/GetState"},
    {"service", "call", "/sub_talker/get_available_transitions",
     "lifecycle_msgs/srv/GetAvailableTransitions"},
  };
  for (const auto & question : questions) {
    SCOPED_TRACE(question[0] + " " + question[1] + " " + question[2]);
    const CommandResult real = RealRos2(question);
    const CommandResult ours = Ros2(question);
    ASSERT_EQ(real.exit_code, 0) << Describe(real);
    ASSERT_FALSE(real.out.empty()) << Describe(real);
    EXPECT_EQ(ours.exit_code, 0) << Describe(ours);
    // Either tool may have had to wait for discovery; that line depends on timing only.
    EXPECT_EQ(WithoutWaitingLine(ours.out), WithoutWaitingLine(real.out));
  }

  const CommandResult activate = Ros2({"lifecycle", "set", "/sub_talker", "activate"});
  EXPECT_TRUE(test_support::HasLine(activate.out, "Transitioning successful"))
    << Describe(activate);
  EXPECT_EQ(RealLifecycleGet("/sub_talker"), "active [3]");
  const CommandResult deactivate = Ros2(
    {"service", "call", "/sub_talker/change_state", "lifecycle_msgs/srv/ChangeState",
     "{transition: {id: 4}}"});
  EXPECT_TRUE(
    test_support::HasLine(deactivate.out, "lifecycle_msgs.srv.ChangeState_Response(success=True)"))
    << Describe(deactivate);
  EXPECT_TRUE(talker->wait_for_line(Stream::err, "on_deactivate() is called.", 10s));
  EXPECT_EQ(RealLifecycleGet("/sub_talker"), "inactive [2]");
  EXPECT_EQ(LifecycleGet("/sub_talker"), "inactive [2]");
}

}  // namespace
