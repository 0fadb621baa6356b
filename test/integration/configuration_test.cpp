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

// Start-up configuration of the manager process: which clients it registers, the relations it
// records, the degrees and the stage plan it derives.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::GraphPlan;
using test_support::LogMessages;
using test_support::ManagerParams;
using test_support::StartDemo;
using test_support::StartManager;
using test_support::Stream;
using test_support::TempDir;

// The manager's own lines up to and including the stage plan.
std::vector<std::string> ConfigurationLines(const test_support::Process & manager)
{
  std::vector<std::string> lines;
  for (const auto & line : manager.lines(Stream::err)) {
    if (line.find("] [sleep_manager]: ") == std::string::npos) {
      continue;
    }
    lines.push_back(test_support::MessageOf(line));
    if (lines.back().rfind("sleep stages:", 0) == 0) {
      break;
    }
  }
  return lines;
}

TEST(Configuration, RegistersRunningClientsAndTheirConstraints)
{
  // b is configured but not running; stray runs but is no client.
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .Client("a", {"activate_result:=failure"})
                            .OtherClient("b")
                            .Client("c")
                            .Bystander("stray")
                            .Yaml("    a:\n      allow_fail: true\n")
                            .Constraint("c", {"a", "b"})
                            .Constraint("stray", {"a"})
                            .Timing(2, 3)
                            .ManagerArgs({"--log-level", "sleep_manager:=debug"})));
  auto & manager = graph.manager();

  EXPECT_EQ(
    ConfigurationLines(manager), (std::vector<std::string>{
                                   "constraint_node_list names \"stray\", which is not in "
                                   "client_nodes: its constraint list is not read",
                                   "sleep-manager starts work",
                                   "client:a 1",
                                   "b not exit",
                                   "client:c 0",
                                   "c, node_list_name : constraint.c",
                                   "node : a",
                                   "node_name: a, wakeup_degree: 0",
                                   "node_name: c, wakeup_degree: 1",
                                   "node_name: a, sleep_degree: 1",
                                   "node_name: c, sleep_degree: 0",
                                   "client \"b\" is not running as /b, so it is not managed",
                                   "c no longer waits for b: b is not managed",
                                   "params configue done",
                                   "wake-up stages: [a] -> [c]",
                                   "sleep stages: [c] -> [a]",
                                 }));

  // a may fail, so its failed activation does not hold c back.
  ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s));
  EXPECT_TRUE(
    graph.demo("a").wait_for_line(Stream::err, "on_activate: delay=0ms result=failure", 60s));
  EXPECT_EQ(test_support::LifecycleGet("/c"), "active [3]");
  EXPECT_EQ(test_support::LifecycleGet("/a"), "inactive [2]");
  EXPECT_EQ(graph.demo("stray").stderr_text().find("on_activate"), std::string::npos);
}

TEST(Configuration, MatchesClientNamesAsTheirServicesResolve)
{
  auto driver = StartDemo("camera_driver", {});
  auto robot_driver = std::make_unique<test_support::Process>(std::vector<std::string>{
    test_support::bin_path("demo_lifecycle_node"), "--ros-args", "-r", "__node:=camera_driver",
    "-r", "__ns:=/robot"});
  ASSERT_TRUE(test_support::WaitListed({"/camera_driver", "/robot/camera_driver"}));

  TempDir dir;
  const std::string params = dir.Write(
    "params.yaml",
    ManagerParams("    client_nodes: [camera, robot, driver, /robot/camera_driver, camera_driver]\n"
                  "    resync_time: 60\n    wait_async_done: 3\n"));
  {
    auto manager = StartManager(params);
    ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 30s));
    EXPECT_EQ(
      ConfigurationLines(*manager),
      (std::vector<std::string>{
        "sleep-manager starts work", "camera not exit", "robot not exit", "driver not exit",
        "client:/robot/camera_driver 0", "client:camera_driver 0",
        "client \"camera\" is not running as /camera, so it is not managed",
        "client \"robot\" is not running as /robot, so it is not managed",
        "client \"driver\" is not running as /driver, so it is not managed", "params configue done",
        "wake-up stages: [/robot/camera_driver camera_driver]",
        "sleep stages: [/robot/camera_driver camera_driver]"}));
  }
  // In /robot the relative name means /robot/camera_driver; its logger is robot.sleep_manager.
  const std::string robot_params = dir.Write(
    "robot.yaml", ManagerParams("    client_nodes: [camera_driver, /camera_driver, lidar]\n"
                                "    resync_time: 60\n    wait_async_done: 3\n"));
  auto manager = StartManager(robot_params, {"-r", "__ns:=/robot"});
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 30s));
  std::vector<std::string> messages;
  for (const auto & m : LogMessages(*manager)) {
    if (m.rfind("client:", 0) == 0 || m.find("not exit") != std::string::npos) {
      messages.push_back(m);
    }
  }
  EXPECT_EQ(
    messages, (std::vector<std::string>{
                "client:camera_driver 0", "client:/camera_driver 0", "lidar not exit"}));
}

TEST(Configuration, AsksTheGraphAnewForEveryNameAndPlansTheStages)
{
  test_support::ProcessGraph graph;
  TempDir & dir = graph.dir();
  // A stand-in tool that lists four nodes and counts how often it is asked.
  dir.Write(
    "ros2",
    "#!/bin/sh\necho \"$*\" >> '" + dir.path() +
      "/calls'\n"
      "printf '/P\\n/Q\\n/R\\n/S\\n/sleep_manager\\n'\n",
    true);
  ASSERT_TRUE(graph.Start(GraphPlan()
                            .OtherClient("P")
                            .OtherClient("Q")
                            .OtherClient("R")
                            .OtherClient("S")
                            .Constraint("R", {"P"})
                            .Constraint("S", {"P", "Q"})
                            .Timing(60, 3)
                            .ManagerArgs({"--log-level", "sleep_manager:=debug"})
                            .ManagerEnv("PATH", dir.path() + ":" + std::string(getenv("PATH")))));

  const auto lines = ConfigurationLines(graph.manager());
  EXPECT_TRUE(test_support::InOrder(
    lines, {"node_name: P, wakeup_degree: 0", "node_name: Q, wakeup_degree: 0",
            "node_name: R, wakeup_degree: 1", "node_name: S, wakeup_degree: 2",
            "node_name: P, sleep_degree: 2", "node_name: Q, sleep_degree: 1",
            "node_name: R, sleep_degree: 0", "node_name: S, sleep_degree: 0",
            "wake-up stages: [P Q] -> [R S]", "sleep stages: [R S] -> [P Q]"}));
  // Four clients, two constraint lists, three entries in them: nine separate looks.
  std::ifstream calls(dir.path() + "/calls");
  size_t count = 0;
  for (std::string line; std::getline(calls, line); ++count) {
    EXPECT_EQ(line, "node list");
  }
  EXPECT_EQ(count, 9u);
}

}  // namespace
