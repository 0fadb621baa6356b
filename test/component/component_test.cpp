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

// The manager and the demo node as components of the real containers, driven with the real
// `ros2 component` and `ros2 lifecycle` tools.

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::CommandResult;
using test_support::HasLine;
using test_support::LifecycleGet;
using test_support::Process;
using test_support::Ros2;
using test_support::Stream;

const char * const kManagerType = "sleep_manage::SleepManagerComponent";
const char * const kDemoType = "sleep_manager_demo::DemoLifecycleComponent";
const char * const kReady =
  "ready: serving sleep_manager/get_state, sleep_manager/change_state and "
  "sleep_manager/get_available_transitions";
const char * const kNeedsThreads =
  "load it into component_container_mt or component_container_isolated "
  "--use_multi_threaded_executor";

std::string ContainerPath(const std::string & executable)
{
  const char * dir = std::getenv("SLEEP_MANAGER_CONTAINER_DIR");
  return std::string(dir != nullptr ? dir : "") + "/" + executable;
}

// A container named /<name>; the processes it starts (`ros2 node list`) find the real tool.
std::unique_ptr<Process> StartContainer(
  const std::string & name, const std::string & executable,
  const std::vector<std::string> & extra = {})
{
  std::vector<std::string> argv = {ContainerPath(executable)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"--ros-args", "-r", "__node:=" + name});
  return std::make_unique<Process>(argv);
}

CommandResult Load(
  const std::string & container, const std::string & type, const std::string & node_name,
  const std::vector<std::string> & parameters = {})
{
  std::vector<std::string> args = {"component", "load",        "/" + container, "sleep_manager",
                                   type,        "--node-name", node_name};
  for (const auto & parameter : parameters) {
    args.push_back("-p");
    args.push_back(parameter);
  }
  return Ros2(args, 60s);
}

std::string LoadedLine(const std::string & container, int id, const std::string & node)
{
  return "Loaded component " + std::to_string(id) + " into '/" + container +
         "' container node as '/" + node + "'";
}

// The lines of every stream of a container, which logs for all of its nodes.
std::vector<std::string> AllLines(const Process & process)
{
  std::vector<std::string> lines = process.lines(Stream::err);
  const auto out = process.lines(Stream::out);
  lines.insert(lines.end(), out.begin(), out.end());
  return lines;
}

size_t CountLines(const Process & process, const std::string & part)
{
  size_t count = 0;
  for (const auto & line : AllLines(process)) {
    count += line.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

// Index of the first stderr line from `from` on that holds `part`, or -1.
int FindLine(const std::vector<std::string> & lines, const std::string & part, int from)
{
  for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Whether each group's lines all come before any line of the next group, from `from` on.
::testing::AssertionResult StagesInOrder(
  const Process & process, const std::vector<std::vector<std::string>> & stages, int from)
{
  const auto lines = process.lines(Stream::err);
  int stage_end = from;
  for (const auto & stage : stages) {
    int last = stage_end;
    for (const auto & part : stage) {
      const int at = FindLine(lines, part, from);
      if (at < stage_end) {
        return ::testing::AssertionFailure() << "\"" << part << "\" not after line " << stage_end;
      }
      last = std::max(last, at);
    }
    stage_end = last;
  }
  return ::testing::AssertionSuccess();
}

size_t ThreadCount(pid_t pid)
{
  size_t count = 0;
  DIR * dir = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (dir == nullptr) {
    return 0;
  }
  while (const dirent * entry = ::readdir(dir)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  ::closedir(dir);
  return count;
}

// The process's thread count once it is down to `at most` or 30 s have passed: threads of an
// unloaded component end a little after the unload answer.
size_t ThreadsSettleAt(pid_t pid, size_t at_most)
{
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (ThreadCount(pid) > at_most && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200ms);
  }
  return ThreadCount(pid);
}

bool ServiceListed(const std::string & name)
{
  return Ros2({"service", "list"}).out.find(name + "\n") != std::string::npos;
}

class ComponentTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(test_support::StartRos2Daemon()); }
};

TEST_F(ComponentTest, TypesListsTheManagerAndTheDemoNode)
{
  const auto types = Ros2({"component", "types"});
  ASSERT_EQ(types.exit_code, 0) << types.err;
  const std::string expected =
    std::string("sleep_manager\n  ") + kManagerType + "\n  " + kDemoType + "\n";
  const bool demo_first =
    types.out.find(std::string("sleep_manager\n  ") + kDemoType + "\n  " + kManagerType + "\n") !=
    std::string::npos;
  EXPECT_TRUE(types.out.find(expected) != std::string::npos || demo_first) << types.out;
}

// Loaded with its parameters given at load, it starts up after `load` returned (here after a
// minute's "wait_reboot_done" pause), wakes and puts to sleep the composed clients stage by
// stage, unloads without a trace, and a manager loaded again starts from "unsync".
TEST_F(ComponentTest, LoadsWakesSleepsUnloadsAndLoadsAgain)
{
  const std::string container = "sm_container_mt";
  auto process = StartContainer(container, "component_container_mt");
  ASSERT_TRUE(test_support::WaitListed({"/" + container}, 60s)) << process->stderr_text();

  int id = 0;
  for (const char * client : {"camera", "lidar", "planner"}) {
    const auto loaded = Load(container, kDemoType, client);
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_EQ(loaded.out, LoadedLine(container, ++id, client) + "\n");
  }
  ASSERT_TRUE(test_support::WaitListed({"/camera", "/lidar", "/planner"}, 60s));
  const size_t threads_before = ThreadCount(process->pid());

  const std::vector<std::string> parameters = {
    "client_nodes:=[camera, lidar, planner]",
    "constraint_node_list:=[planner]",
    "constraint.planner:=[camera, lidar]",
    "resync_time:=600",
    "wait_async_done:=10",
    "wait_reboot_done:=1"};
  const auto loaded = Load(container, kManagerType, "sleep_manager", parameters);
  ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  EXPECT_EQ(loaded.out, LoadedLine(container, ++id, "sleep_manager") + "\n");
  // The pause has a minute to go: `load` did not wait for the start-up.
  EXPECT_EQ(CountLines(*process, kReady), 0u);
  EXPECT_FALSE(ServiceListed("/sleep_manager/get_state"));

  ASSERT_TRUE(process->wait_for_line(kReady, 150s)) << process->stderr_text();
  EXPECT_EQ(CountLines(*process, "sleep stages: [planner] -> [camera lidar]"), 1u)
    << process->stderr_text();
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");

  // Each request drives the composed clients stage by stage, the sleep in reverse order.
  struct Request
  {
    const char * transition;
    const char * state;
    std::vector<std::vector<std::string>> stages;
    const char * client_state;
  };
  const std::vector<Request> requests = {
    {"awake",
     "wake [3]",
     {{"[camera]: on_activate", "[lidar]: on_activate"}, {"[planner]: on_activate"}},
     "active [3]"},
    {"sleep",
     "sleep [2]",
     {{"[planner]: on_deactivate"}, {"[camera]: on_deactivate", "[lidar]: on_deactivate"}},
     "inactive [2]"},
  };
  for (const auto & r : requests) {
    SCOPED_TRACE(r.transition);
    const int before = static_cast<int>(process->lines(Stream::err).size());
    const auto answer = Ros2({"lifecycle", "set", "/sleep_manager", r.transition}, 60s);
    EXPECT_EQ(answer.out, "Transitioning successful\n") << answer.err;
    EXPECT_EQ(LifecycleGet("/sleep_manager"), r.state);
    EXPECT_TRUE(StagesInOrder(*process, r.stages, before));
    for (const char * client : {"/camera", "/lidar", "/planner"}) {
      EXPECT_EQ(LifecycleGet(client), r.client_state) << client;
    }
  }

  const auto unloaded = Ros2({"component", "unload", "/" + container, std::to_string(id)}, 60s);
  EXPECT_EQ(unloaded.exit_code, 0) << unloaded.err;
  EXPECT_EQ(
    unloaded.out,
    "Unloaded component " + std::to_string(id) + " from '/" + container + "' container node\n");
  EXPECT_TRUE(process->running());
  // The container goes on serving its other components.
  const auto listed = Ros2({"component", "list", "/" + container});
  EXPECT_EQ(listed.out, "1  /camera\n2  /lidar\n3  /planner\n") << listed.err;
  // Nothing of the manager's stays. rclcpp's graph listener, one thread per context, starts with
  // the first graph event any node asks for and stays with the context: one more at most, and
  // none more after a second load and unload (below).
  const size_t threads_after = ThreadsSettleAt(process->pid(), threads_before + 1);
  EXPECT_LE(threads_after, threads_before + 1);

  // A new manager starts afresh: nothing of the old one's machine or callbacks is left.
  const auto again = Load(
    container, kManagerType, "sleep_manager",
    {"client_nodes:=[camera, lidar, planner]", "resync_time:=600", "wait_async_done:=10"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  ASSERT_TRUE(process->wait_for_line(kReady, 90s)) << process->stderr_text();
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");
  const auto awake_again = Ros2({"lifecycle", "set", "/sleep_manager", "awake"}, 60s);
  EXPECT_EQ(awake_again.out, "Transitioning successful\n") << awake_again.err;
  EXPECT_EQ(LifecycleGet("/planner"), "active [3]");
  EXPECT_TRUE(process->running()) << process->stderr_text();
  const auto unloaded_again =
    Ros2({"component", "unload", "/" + container, std::to_string(id + 1)}, 60s);
  EXPECT_EQ(unloaded_again.exit_code, 0) << unloaded_again.err;
  EXPECT_LE(ThreadsSettleAt(process->pid(), threads_after), threads_after);
}

TEST_F(ComponentTest, SecondManagerInOneProcessIsRefused)
{
  const std::string container = "sm_container_two";
  auto process = StartContainer(container, "component_container_mt");
  ASSERT_TRUE(test_support::WaitListed({"/" + container}, 60s)) << process->stderr_text();
  const std::vector<std::string> parameters = {"resync_time:=600", "wait_async_done:=10"};
  ASSERT_EQ(Load(container, kManagerType, "sleep_manager", parameters).exit_code, 0);
  ASSERT_TRUE(process->wait_for_line(kReady, 90s)) << process->stderr_text();

  const auto second = Load(container, kManagerType, "other_manager", parameters);
  EXPECT_NE(second.exit_code, 0);
  // The tool lowers all but the first letter of the container's answer.
  EXPECT_NE(
    second.err.find("a sleep manager is loaded in this process already; a process holds one"),
    std::string::npos)
    << second.err;
  EXPECT_EQ(Ros2({"component", "list", "/" + container}).out, "1  /sleep_manager\n");
  EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");
  EXPECT_TRUE(process->running());
}

// A container that runs one callback at a time would let a sequence hold it to the end: the
// manager says so once and serves nothing, and the container keeps answering.
TEST_F(ComponentTest, ExecutorWithoutSpareThreadsIsNamed)
{
  struct Case
  {
    std::string executable;
    std::vector<std::string> arguments;
    bool starts;
  };
  const std::vector<Case> cases = {
    {"component_container", {}, false},
    {"component_container_isolated", {}, false},
    {"component_container_mt", {"--ros-args", "-p", "thread_num:=1"}, false},
    {"component_container_isolated", {"--use_multi_threaded_executor"}, true},
  };
  int index = 0;
  for (const auto & c : cases) {
    SCOPED_TRACE(c.executable + (c.arguments.empty() ? "" : " " + c.arguments[0]));
    const std::string container = "sm_threads_" + std::to_string(index++);
    std::vector<std::string> arguments = c.arguments;
    auto process = StartContainer(container, c.executable, arguments);
    ASSERT_TRUE(test_support::WaitListed({"/" + container}, 60s)) << process->stderr_text();
    const auto loaded =
      Load(container, kManagerType, "sleep_manager", {"resync_time:=600", "wait_async_done:=10"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    if (c.starts) {
      EXPECT_TRUE(process->wait_for_line(kReady, 90s)) << process->stderr_text();
      EXPECT_EQ(LifecycleGet("/sleep_manager"), "unsync [1]");
      continue;
    }
    const auto error = process->wait_for_line(kNeedsThreads, 90s);
    ASSERT_TRUE(error) << process->stderr_text();
    EXPECT_NE(error->find("[ERROR]"), std::string::npos) << *error;
    EXPECT_EQ(CountLines(*process, kReady), 0u);
    EXPECT_FALSE(ServiceListed("/sleep_manager/get_state"));
    EXPECT_EQ(Ros2({"component", "list", "/" + container}).out, "1  /sleep_manager\n");
    EXPECT_EQ(CountLines(*process, kNeedsThreads), 1u);
  }
}

// A start-up fault of the user's is one ERROR; the container and its other components go on.
TEST_F(ComponentTest, StartupErrorLeavesTheContainerServing)
{
  const std::string container = "sm_container_bad";
  auto process = StartContainer(container, "component_container_mt");
  ASSERT_TRUE(test_support::WaitListed({"/" + container}, 60s)) << process->stderr_text();
  ASSERT_EQ(Load(container, kDemoType, "camera").exit_code, 0);
  ASSERT_EQ(
    Load(container, kManagerType, "sleep_manager", {"resync_time:=0", "wait_async_done:=10"})
      .exit_code,
    0);
  const auto error = process->wait_for_line(
    Stream::err, "cannot start: parameter \"resync_time\" must be a number of seconds from 1", 90s);
  ASSERT_TRUE(error) << process->stderr_text();
  EXPECT_NE(error->find("[ERROR]"), std::string::npos) << *error;
  EXPECT_FALSE(ServiceListed("/sleep_manager/get_state"));
  EXPECT_EQ(LifecycleGet("/camera"), "inactive [2]");
  EXPECT_EQ(Ros2({"component", "list", "/" + container}).out, "1  /camera\n2  /sleep_manager\n");
  EXPECT_TRUE(process->running());
}

}  // namespace
