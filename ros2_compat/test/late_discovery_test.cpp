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

// `ros2 lifecycle --no-daemon` in a crowded graph: the node asked for may join after every other
// participant has long gone quiet, and the direct node still finds it while its spin time lasts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_expect.hpp"
#include "process_harness.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using test_support::Process;

namespace
{

class LateDiscovery : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"late_discovery_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    observer_ = std::make_shared<rclcpp::Node>("late_discovery_observer");
    // A few hundred nodes in a few processes, so discovery has thousands of endpoints to carry.
    for (int i = 0; i < 3; ++i) {
      crowd_.push_back(std::make_unique<Process>(std::vector<std::string>{
        test_support::bin_path("compat_node_crowd"), "crowd" + std::to_string(i) + "_", "100"}));
    }
    for (auto & process : crowd_) {
      ASSERT_TRUE(process->wait_for_line(test_support::Stream::out, "crowd up", 60s));
    }
  }

  /// Whether the observer lists `name` before the deadline.
  bool wait_listed(const std::string & name, std::chrono::seconds deadline)
  {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
      const auto names = observer_->get_node_graph_interface()->get_node_names();
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  rclcpp::Node::SharedPtr observer_;
  std::vector<std::unique_ptr<Process>> crowd_;
};

TEST_F(LateDiscovery, LifecycleVerbsWaitForTheNodeAskedFor)
{
  struct Case
  {
    std::vector<std::string> args;
    std::string node;
    std::string out;
  };
  const std::vector<Case> cases = {
    {{"lifecycle", "set", "/late_set", "configure"}, "late_set", "Transitioning successful\n"},
    {{"lifecycle", "get", "/late_get"}, "late_get", "inactive [2]\n"},
    {{"lifecycle", "list", "/late_list"},
     "late_list",
     "- deactivate [4]\n\tStart: active\n\tGoal: deactivating\n"
     "- shutdown [7]\n\tStart: active\n\tGoal: shuttingdown\n"},
  };
  ASSERT_TRUE(wait_listed("/crowd2_99", 60s));
  for (const auto & c : cases) {
    SCOPED_TRACE(c.node);
    std::vector<std::string> argv{test_support::bin_path("ros2")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--no-daemon", "--spin-time", "60"});
    Process cli(argv);
    // Its participant is up and has the crowd to discover; the node comes only once the crowd
    // has had ample time to go quiet.
    ASSERT_TRUE(wait_listed("/_ros2cli_" + std::to_string(cli.pid()), 30s));
    EXPECT_FALSE(cli.wait_exit(2s).finished()) << cli.stderr_text();
    const std::string start_state = c.node == "late_list" ? "active" : "unconfigured";
    const std::string state = c.node == "late_get" ? "inactive" : start_state;
    auto node = compat_test::demo_node({"-r", "__node:=" + c.node, "-p", "start_state:=" + state});
    const auto status = cli.wait_exit(90s);
    ASSERT_TRUE(status.finished());
    EXPECT_EQ(status.code, 0) << cli.stderr_text();
    EXPECT_EQ(cli.stdout_text(), c.out);
  }
}

}  // namespace
