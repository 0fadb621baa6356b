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

// Real launch_ros and the real `ros2 topic echo` watch what the stand-in manager publishes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "process_graph.hpp"
#include "real_humble.hpp"

namespace
{

using namespace std::chrono_literals;
using interop::Describe;
using interop::Interop;
using interop::RealRos2;
using test_support::GraphPlan;
using test_support::HasLine;
using test_support::LifecycleGet;
using test_support::Stream;
using test_support::TempDir;

// An install prefix in which `ros2 launch` finds this build's manager as package sleep_manager.
std::string FakeInstall(TempDir & dir)
{
  const std::string prefix = dir.path() + "/install";
  for (const char * sub :
       {"", "/share", "/share/ament_index", "/share/ament_index/resource_index",
        "/share/ament_index/resource_index/packages", "/share/sleep_manager", "/lib",
        "/lib/sleep_manager"}) {
    mkdir((prefix + sub).c_str(), 0755);
  }
  dir.Write("install/share/ament_index/resource_index/packages/sleep_manager", "");
  const std::string manager = test_support::bin_path("sleep_manager");
  EXPECT_EQ(symlink(manager.c_str(), (prefix + "/lib/sleep_manager/sleep_manager").c_str()), 0);
  return prefix;
}

TEST_F(Interop, LaunchRosWakesTheManagerAndSeesItAwake)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(
    graph.StartClients(GraphPlan()
                         .Client("LA")
                         .Client("LB")
                         .Constraint("LB", {"LA"})
                         // Only the launch file's ChangeState(3) can wake them this early.
                         .Timing(600, 5)));
  const std::string & params = graph.params_file();
  const std::string launch_file =
    std::string(std::getenv("SLEEP_MANAGER_SOURCE_DIR")) + "/launch/sleep_manager_events.launch.py";
  // The manager's presence probe runs the real `ros2` here; its daemon ends with the suite.
  setenv("AMENT_PREFIX_PATH", FakeInstall(graph.dir()).c_str(), 1);
  interop::RealProcess launch({"ros2", "launch", launch_file, "params_file:=" + params});
  unsetenv("AMENT_PREFIX_PATH");

  EXPECT_TRUE(launch.wait_for_line("sleep_manager reports the robot awake", 60s))
    << launch.stdout_text() << launch.stderr_text();
  EXPECT_EQ(LifecycleGet("/LA"), "active [3]");
  EXPECT_EQ(LifecycleGet("/LB"), "active [3]");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "wake [3]");
}

TEST_F(Interop, RealTopicEchoReadsTheDiagnosis)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(
    graph.Start(GraphPlan().Client("LD").Timing(1, 2).Yaml("    diagnostics_period: 1\n")));
  ASSERT_TRUE(graph.manager().wait_for_line(Stream::err, "timer cancel", 30s));

  const auto echo = RealRos2(
    {"topic", "echo", "/diagnostics", "diagnostic_msgs/msg/DiagnosticArray", "--once"}, 30s);
  EXPECT_EQ(echo.exit_code, 0) << Describe(echo);
  for (const char * line :
       {"- level: \"\\0\"", "  name: 'sleep_manager: manager'", "  message: wake",
        "  hardware_id: /sleep_manager", "  name: 'sleep_manager: LD'", "  hardware_id: /LD",
        "    value: 1 of 1"}) {
    EXPECT_TRUE(HasLine(echo.out, line)) << line << "\n" << Describe(echo);
  }
}

}  // namespace
