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

// The mistakes of a first start: clients the manager does not find are named with what was
// probably meant, a manager that lost them never reports OK, and its parameters explain
// themselves to the ROS 2 tools.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "graph_listener.hpp"
#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using diagnostic_msgs::msg::DiagnosticArray;
using diagnostic_msgs::msg::DiagnosticStatus;
using test_support::CountMessage;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::Ros2;
using test_support::Stream;

class FirstUse : public test_support::GraphListener
{
};

struct Case
{
  const char * what;
  std::vector<std::string> running;     // demo nodes, in the root namespace
  std::vector<std::string> configured;  // client_nodes
  std::string yaml;                     // more parameters
  std::vector<std::string> manager_args;
  std::vector<std::string> warnings;  // each logged once, at WARN
  uint8_t level;                      // of the manager's diagnosis once it is awake
  std::string message;                // part of that diagnosis' message
};

TEST_F(FirstUse, ClientsNotFoundAreNamedWithTheLikelyFixAndTheManagerIsNotOk)
{
  const std::vector<Case> cases = {
    {"relative names in a namespace",
     {"UA", "UB"},
     {"UA", "UB"},
     "",
     {"-r", "__ns:=/robot"},
     {"client \"UA\" is not running as /robot/UA, so it is not managed; /UA is running: name it "
      "\"/UA\" or start the manager in its namespace",
      "client \"UB\" is not running as /robot/UB, so it is not managed; /UB is running: name it "
      "\"/UB\" or start the manager in its namespace",
      "none of the 2 configured clients was found at start-up: the manager manages nothing until "
      "it is restarted"},
     DiagnosticStatus::ERROR,
     "none of the 2 configured clients was found at start-up"},
    {"a typo in client_nodes",
     {"lidar", "camera"},
     {"camera", "lidr"},
     "",
     {},
     {"client \"lidr\" is not running as /lidr, so it is not managed (did you mean \"/lidar\"?)"},
     DiagnosticStatus::WARN,
     "1 of 2 configured clients not found at start-up: lidr"},
    {"a typo in a constraint list",
     {"cam", "perception"},
     {"cam", "perception"},
     "    constraint_node_list: [perception]\n    constraint:\n      perception: [camm]\n",
     {},
     {"constraint.perception names \"camm\", which is not in client_nodes (did you mean \"cam\"?): "
      "perception does not wait for it"},
     DiagnosticStatus::OK,
     "wake"},
    {"a constraint on a client that is not running",
     {"perception2"},
     {"camera2", "perception2"},
     "    constraint_node_list: [perception2]\n    constraint:\n      perception2: [camera2]\n",
     {},
     {"client \"camera2\" is not running as /camera2, so it is not managed",
      "perception2 no longer waits for camera2: camera2 is not managed"},
     DiagnosticStatus::WARN,
     "1 of 2 configured clients not found at start-up: camera2"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    GraphPlan plan;
    for (const auto & name : c.running) {
      plan.Bystander(name);
    }
    std::string list;
    for (const auto & name : c.configured) {
      list += (list.empty() ? "" : ", ") + name;
    }
    test_support::ProcessGraph graph;
    const size_t from = diagnostics_.size();
    ASSERT_TRUE(graph.Start(
      plan.Timing(1, 2)
        .Yaml("    client_nodes: [" + list + "]\n" + c.yaml + "    diagnostics_period: 1\n")
        .ManagerArgs(c.manager_args)));
    auto & manager = graph.manager();
    ASSERT_TRUE(manager.wait_for_line(Stream::err, "timer cancel", 60s)) << manager.stderr_text();
    for (const auto & warning : c.warnings) {
      EXPECT_EQ(CountMessage(manager, warning), 1u) << warning << "\n" << manager.stderr_text();
    }
    // A diagnosis made once the manager is awake.
    DiagnosticArray seen;
    ASSERT_TRUE(diagnostics_.wait_for(
      [](const DiagnosticArray & array) {
        return !array.status.empty() && array.status.front().name == "sleep_manager: manager" &&
               !array.status.front().values.empty() &&
               array.status.front().values.front().value == "wake";
      },
      std::chrono::seconds(20), &seen, from));
    const DiagnosticStatus & status = seen.status.front();
    EXPECT_EQ(status.name, "sleep_manager: manager");
    EXPECT_EQ(status.level, c.level) << status.message;
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
  }
}

TEST_F(FirstUse, ParametersExplainThemselvesAndAreReadOnly)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Client("PR").Timing(60, 2)));
  const auto described = Ros2({"param", "describe", "/sleep_manager", "resync_time"});
  ASSERT_EQ(described.exit_code, 0) << described.err;
  for (const char * line :
       {"Parameter name: resync_time", "  Type: integer",
        "  Description: Seconds between retries of a failed wake-up or sleep (and until the first "
        "wake-up after start-up). Read at start-up; restart the manager to change it.",
        "    Read only: true", "    Min value: 1", "    Max value: 2147483647"}) {
    EXPECT_TRUE(HasLine(described.out, line)) << line << "\n" << described.out;
  }
  const auto per_client = Ros2({"param", "describe", "/sleep_manager", "PR.allow_fail"});
  EXPECT_TRUE(HasLine(per_client.out, "    Read only: true")) << per_client.out << per_client.err;

  // Read once at start-up: a change would be reported as made while nothing changed.
  const auto set = Ros2({"param", "set", "/sleep_manager", "resync_time", "7"});
  EXPECT_TRUE(HasLine(
    set.err,
    "Setting parameter failed: parameter 'resync_time' cannot be set because it is "
    "read-only"))
    << set.out << set.err;
  const auto got = Ros2({"param", "get", "/sleep_manager", "resync_time"});
  EXPECT_TRUE(HasLine(got.out, "Integer value is: 60")) << got.out << got.err;
}

}  // namespace
