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
// What every node puts on the graph besides its own endpoints: its log lines on /rosout, and the
// /rosout and /parameter_events topics, as the real CLI lists and echoes them. Built against real
// ROS 2 too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "process_harness.hpp"
#include "rcl_interfaces/msg/log.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

test_support::CommandResult ros2(const std::vector<std::string> & args)
{
  std::vector<std::string> argv{test_support::bin_path("ros2")};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_and_capture(argv, std::chrono::seconds(60));
}

bool has_line(const std::string & out, const std::string & line)
{
  return out.find(line + "\n") != std::string::npos;
}

class Rosout : public ::testing::Test
{
protected:
  void SetUp() override
  {
    context_ = std::make_shared<rclcpp::Context>();
    context_->init(0, nullptr);
    rclcpp::NodeOptions options;
    options.context(context_);
    talker_ = std::make_shared<rclcpp::Node>("rosout_talker", "/rosout_ns", options);
    listener_ = std::make_shared<rclcpp::Node>("rosout_listener", options);
    rclcpp::ExecutorOptions executor_options;
    executor_options.context = context_;
    executor_ = std::make_shared<rclcpp::executors::SingleThreadedExecutor>(executor_options);
    executor_->add_node(listener_);
  }
  void TearDown() override
  {
    executor_->remove_node(listener_);
    executor_.reset();
    listener_.reset();
    talker_.reset();
    context_->shutdown("test done");
  }

  rclcpp::Context::SharedPtr context_;
  rclcpp::Node::SharedPtr talker_;
  rclcpp::Node::SharedPtr listener_;
  std::shared_ptr<rclcpp::executors::SingleThreadedExecutor> executor_;
};

int64_t now_ns()
{
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TEST_F(Rosout, a_node_log_line_goes_out_with_where_it_was_logged)
{
  std::vector<rcl_interfaces::msg::Log> lines;
  auto subscription = listener_->create_subscription<rcl_interfaces::msg::Log>(
    "/rosout", rclcpp::QoS(100).reliable().transient_local(),
    [&lines](const std::shared_ptr<rcl_interfaces::msg::Log> line) { lines.push_back(*line); });
  const std::string text = "rosout probe " + std::to_string(::getpid());
  const auto is_probe = [&text](const rcl_interfaces::msg::Log & l) { return l.msg == text; };
  const int64_t before = now_ns();
  // Not a node's logger: rcl has no publisher for it, so it stays on the console.
  RCLCPP_WARN(rclcpp::get_logger("rosout_not_a_node"), "%s", text.c_str());
  const uint32_t logged_at = __LINE__ + 1;
  RCLCPP_WARN(talker_->get_logger(), "%s", text.c_str());
  const int64_t after = now_ns();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::none_of(lines.begin(), lines.end(), is_probe) &&
         std::chrono::steady_clock::now() < deadline) {
    executor_->spin_once(std::chrono::milliseconds(100));
  }
  const auto it = std::find_if(lines.begin(), lines.end(), is_probe);
  ASSERT_NE(it, lines.end()) << "no log line of the talker on /rosout";
  EXPECT_EQ(it->name, "rosout_ns.rosout_talker");
  EXPECT_EQ(it->level, rcl_interfaces::msg::Log::WARN);
  EXPECT_EQ(it->line, logged_at);
  EXPECT_NE(it->file.find("rosout_test.cpp"), std::string::npos) << it->file;
  EXPECT_EQ(it->function, "TestBody");
  const int64_t stamp = static_cast<int64_t>(it->stamp.sec) * 1000000000 + it->stamp.nanosec;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_probe), 1);
}

TEST_F(Rosout, the_cli_lists_both_topics_and_echoes_the_line)
{
  const std::string text = "rosout cli probe " + std::to_string(::getpid());
  RCLCPP_INFO(talker_->get_logger(), "%s", text.c_str());
  const std::vector<std::string> listed = {
    "/parameter_events [rcl_interfaces/msg/ParameterEvent]", "/rosout [rcl_interfaces/msg/Log]"};
  const std::vector<std::string> echoed = {
    "level: 20", "name: rosout_ns.rosout_talker", "msg: " + text};
  struct Case
  {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
    {{"topic", "list", "-t", "--no-daemon"}, listed},
    // The line was written before the CLI started: it comes from the writer's history.
    {{"topic", "echo", "/rosout", "--once", "--no-daemon"}, echoed},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    test_support::CommandResult result;
    bool all = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      result = ros2(c.args);
      all = std::all_of(c.lines.begin(), c.lines.end(), [&result](const std::string & line) {
        return has_line(result.out, line);
      });
    } while (!all && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(all) << result.out << result.err;
    EXPECT_EQ(result.exit_code, 0);
  }
}

}  // namespace
