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

// The presence probe and the degrees, on a manager in namespace /robot, with a fake `ros2`
// first on PATH that prints whatever listing a case needs.

#include <gtest/gtest.h>
#include <rcutils/logging.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "presence_cases.hpp"
#include "rclcpp/rclcpp.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace
{

class ProbeManager : public sleep_manage::SleepManager
{
public:
  using SleepManager::AddConstraint;
  using SleepManager::client_map;
  using SleepManager::clients;
  using SleepManager::FinishRegistry;
  using SleepManager::RegisterClient;
  using SleepManager::sleep_degrees;
  using SleepManager::SleepManager;
  using SleepManager::wakeup_degrees;
};

class PresenceProbe : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"presence_probe_test", "--ros-args", "-r", "__ns:=/robot"};
    rclcpp::init(4, argv);
  }

  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    char pattern[] = "/tmp/presence_probe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string script = dir_ + "/ros2";
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo \"$*\" >> '"
                          << dir_
                          << "/calls'\n"
                             "cat '"
                          << dir_
                          << "/listing'\n"
                             "exit \"$(cat '"
                          << dir_ << "/status')\"\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    old_path_ = getenv("PATH");
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    SetListing("", 0);
    manager_ = std::make_shared<ProbeManager>(
      "sleep_manager", sleep_manage::SleepStateMachine::GetInstance());
  }

  void TearDown() override
  {
    // Each client holds the manager: without this the two keep each other alive.
    manager_->clients.clear();
    manager_->client_map.clear();
    setenv("PATH", old_path_.c_str(), 1);
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  void SetListing(const std::string & listing, int status)
  {
    std::ofstream(dir_ + "/listing") << listing;
    std::ofstream(dir_ + "/status") << status;
  }

  std::vector<std::string> Calls()
  {
    std::vector<std::string> calls;
    std::ifstream in(dir_ + "/calls");
    for (std::string line; std::getline(in, line);) {
      calls.push_back(line);
    }
    return calls;
  }

  std::string dir_;
  std::string old_path_;
  std::shared_ptr<ProbeManager> manager_;
};

TEST_F(PresenceProbe, MatchesWholeResolvedNamesOnly)
{
  std::string listing;
  for (const auto & node : test_support::PresenceGraph()) {
    listing += node.FullName() + "\n";
  }
  SetListing(listing, 0);
  const auto & cases = test_support::PresenceCases();
  test_support::LogCapture logs;
  for (const auto & c : cases) {
    EXPECT_EQ(manager_->IsNodePresent(c.name), c.present) << "name '" << c.name << "'";
  }
  // Every lookup asks the graph again.
  EXPECT_EQ(Calls().size(), cases.size());
  for (const auto & call : Calls()) {
    EXPECT_EQ(call, "node list");
  }
  EXPECT_EQ(logs.Lines().size(), 0u);
}

TEST_F(PresenceProbe, SeesTheGraphAsItIsAtEachLookup)
{
  SetListing("/robot/lidar\n", 0);
  EXPECT_TRUE(manager_->IsNodePresent("lidar"));
  SetListing("/robot/camera\r\n", 0);
  EXPECT_FALSE(manager_->IsNodePresent("lidar"));
  EXPECT_TRUE(manager_->IsNodePresent("camera"));
}

TEST_F(PresenceProbe, FailingToolIsTriedAgainThenMeansAbsent)
{
  test_support::LogCapture logs;
  // Real Cyclone prints its notices first; the tool's own error comes last.
  SetListing(
    "1797618562.225720 [70] ros2: selected interface \"lo\" is not multicast-capable: "
    "disabling multicast\nFailed to find a free participant index for domain 70\n\n",
    1);
  EXPECT_FALSE(manager_->IsNodePresent("camera_driver"));
  const std::string cause =
    "\"ros2 node list\" failed with exit status 1: "
    "Failed to find a free participant index for domain 70";
  EXPECT_EQ(Calls().size(), 3u);
  EXPECT_EQ(logs.Count(cause + "; trying again (2 of 3)", RCUTILS_LOG_SEVERITY_WARN), 1u);
  EXPECT_EQ(logs.Count(cause + "; trying again (3 of 3)", RCUTILS_LOG_SEVERITY_WARN), 1u);
  EXPECT_EQ(logs.Count(cause, RCUTILS_LOG_SEVERITY_ERROR), 1u);

  SetListing("", 3);
  logs.Clear();
  EXPECT_FALSE(manager_->IsNodePresent("camera_driver"));
  EXPECT_EQ(
    logs.Count(
      "\"ros2 node list\" failed with exit status 3: (no output)", RCUTILS_LOG_SEVERITY_ERROR),
    1u);

  // A daemon hiccup that the next try gets past: the listing of that try counts.
  const std::string flaky = dir_ + "/ros2";
  std::ofstream(flaky) << "#!/bin/sh\n"
                          "if [ -e '"
                       << dir_ << "/tried' ]; then echo /robot/camera_driver; exit 0; fi\n"
                       << "touch '" << dir_ << "/tried'; echo 'daemon not ready'; exit 1\n";
  logs.Clear();
  EXPECT_TRUE(manager_->IsNodePresent("camera_driver"));
  EXPECT_EQ(logs.CountContaining("trying again (2 of 3)"), 1u);
  EXPECT_EQ(logs.CountContaining("ros2 node list\" failed"), 1u);
}

TEST_F(PresenceProbe, ToolThatCannotRunEndsTheStartUp)
{
  struct Case
  {
    const char * what;
    const char * script;  // "" for no `ros2` anywhere on PATH
    const char * cause;
  };
  const std::vector<Case> cases = {
    {"not on PATH", "", "not found"},
    {"not executable", "#!/bin/sh\necho /robot/camera_driver\n", "Permission denied"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bin = dir_ + "/" + c.what;
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    if (*c.script != '\0') {
      std::ofstream(bin + "/ros2") << c.script;
      ASSERT_EQ(chmod((bin + "/ros2").c_str(), 0644), 0);
    }
    setenv("PATH", bin.c_str(), 1);
    test_support::LogCapture logs;
    try {
      manager_->IsNodePresent("camera_driver");
      ADD_FAILURE() << "no StartupError";
    } catch (const sleep_manage::StartupError & e) {
      const std::string what = e.what();
      // The shell's own words, after its status (127, or 126 for some shells).
      EXPECT_NE(what.find("\"ros2 node list\" failed with exit status 12"), std::string::npos)
        << what;
      EXPECT_NE(what.find(c.cause), std::string::npos) << what;
      EXPECT_NE(what.find("Source the ROS 2 setup"), std::string::npos) << what;
      EXPECT_NE(what.find("the manager's PATH is " + bin), std::string::npos) << what;
    }
    // Tried once: no try can get further.
    EXPECT_EQ(logs.CountContaining("trying again"), 0u);
  }
}

TEST(RunCommand, EndsAToolThatHangsWithEverythingItStarted)
{
  char pattern[] = "/tmp/run_command_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string pid_file = std::string(pattern) + "/pid";
  // The tool forks a child of its own that would outlive a kill of the shell alone.
  const auto out = sleep_manage::RunCommand(
    "echo started; sleep 300 & echo $! > '" + pid_file + "'; wait", std::chrono::milliseconds(300));
  EXPECT_TRUE(out.started);
  EXPECT_TRUE(out.timed_out);
  EXPECT_EQ(out.text, "started\n");
  pid_t child = 0;
  std::ifstream(pid_file) >> child;
  ASSERT_GT(child, 0);
  // Killed with its group; the kernel may take a moment to reap it (it is init's child now).
  bool gone = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gone && std::chrono::steady_clock::now() < until) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
    if (!gone) {
      usleep(10000);
    }
  }
  EXPECT_TRUE(gone) << "pid " << child;
  EXPECT_EQ(system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);

  const auto fine =
    sleep_manage::RunCommand("echo a; echo b >&2; exit 4", std::chrono::seconds(30));
  EXPECT_FALSE(fine.timed_out);
  EXPECT_EQ(fine.text, "a\n");
  EXPECT_TRUE(WIFEXITED(fine.status));
  EXPECT_EQ(WEXITSTATUS(fine.status), 4);
}

TEST_F(PresenceProbe, DegreesCountConstraintEntries)
{
  // P, Q, R, S; R's list names P; S's list names P and Q.
  for (const char * name : {"P", "Q", "R", "S"}) {
    manager_->RegisterClient(name, false);
  }
  auto relate = [this](int client, int before) {
    manager_->AddConstraint(*manager_->clients[client], *manager_->clients[before]);
  };
  relate(2, 0);
  relate(3, 0);
  relate(3, 1);
  manager_->FinishRegistry();

  const char * logger = manager_->get_logger().get_name();
  ASSERT_EQ(rcutils_logging_set_logger_level(logger, RCUTILS_LOG_SEVERITY_DEBUG), RCUTILS_RET_OK);
  test_support::LogCapture logs;
  manager_->ResetWakeUpDegree();
  manager_->ResetSleepDegree();
  EXPECT_EQ(rcutils_logging_set_logger_level(logger, RCUTILS_LOG_SEVERITY_INFO), RCUTILS_RET_OK);

  EXPECT_EQ(manager_->wakeup_degrees, (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(manager_->sleep_degrees, (std::vector<int>{2, 1, 0, 0}));
  EXPECT_EQ(
    logs.Messages(), (std::vector<std::string>{
                       "node_name: P, wakeup_degree: 0", "node_name: Q, wakeup_degree: 0",
                       "node_name: R, wakeup_degree: 1", "node_name: S, wakeup_degree: 2",
                       "node_name: P, sleep_degree: 2", "node_name: Q, sleep_degree: 1",
                       "node_name: R, sleep_degree: 0", "node_name: S, sleep_degree: 0"}));
}

}  // namespace
