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
// rclcpp behaviour callers see at the edges: sleeping on a context that is not valid, parameter
// overrides without a value, how bad node names are reported, which log lines reach the console.
// Built against real ROS 2 too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;

namespace
{

// Real rclcpp waits once even on a context that is not valid, then reports false; a caller that
// loops on sleep_for after shutdown does not spin hot.
TEST(SleepFor, sleeps_on_a_context_that_is_not_valid)
{
  struct Case
  {
    const char * name;
    bool init_then_shutdown;
  };
  const Case cases[] = {{"never initialised", false}, {"shut down", true}};
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    auto context = std::make_shared<rclcpp::Context>();
    if (c.init_then_shutdown) {
      context->init(0, nullptr);
      context->shutdown("test");
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rclcpp::sleep_for(200ms, context));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  }
}

TEST(SleepFor, shutdown_ends_a_sleep)
{
  auto context = std::make_shared<rclcpp::Context>();
  context->init(0, nullptr);
  std::promise<void> started;
  auto sleeping = std::async(std::launch::async, [context, &started]() {
    started.set_value();
    return rclcpp::sleep_for(std::chrono::hours(1), context);
  });
  started.get_future().wait();
  context->shutdown("test");
  // A sleep begun after the shutdown waits its time out: only a later interrupt ends it.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (sleeping.wait_for(10ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    context->interrupt_all_sleep_for();
  }
  ASSERT_EQ(sleeping.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(sleeping.get());
}

// What the process writes on stdout and stderr while f runs.
std::string console_output_of(const std::function<void()> & f)
{
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE * file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fileno(file), 1);
  dup2(fileno(file), 2);
  f();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    text.append(buffer, n);
  }
  std::fclose(file);
  return text;
}

TEST(LogOutput, console_lines_follow_the_stdout_logs_option)
{
  struct Case
  {
    std::vector<const char *> argv;
    bool on_console;
  };
  const Case cases[] = {
    {{"parity"}, true},
    {{"parity", "--ros-args", "--disable-stdout-logs"}, false},
    {{"parity", "--ros-args", "--enable-stdout-logs"}, true},
    // The set-up is redone at the next init once every context has shut down.
    {{"parity"}, true},
  };
  int index = 0;
  for (const auto & c : cases) {
    SCOPED_TRACE(index);
    const std::string line = "console line " + std::to_string(index++);
    rclcpp::init(static_cast<int>(c.argv.size()), c.argv.data());
    const std::string output = console_output_of(
      [&line]() { RCLCPP_WARN(rclcpp::get_logger("parity"), "%s", line.c_str()); });
    rclcpp::shutdown();
    EXPECT_EQ(output.find(line) != std::string::npos, c.on_console) << output;
  }
}

TEST(ParameterOverrides, an_empty_sequence_has_no_value)
{
  rclcpp::init(0, nullptr);
  for (const char * rule : {"x:=[]", "x:=[ ]"}) {
    SCOPED_TRACE(rule);
    std::string what = "nothing thrown";
    try {
      rclcpp::Node node(
        "empty_sequence", rclcpp::NodeOptions().arguments({"--ros-args", "-p", rule}));
    } catch (const rclcpp::exceptions::InvalidParameterValueException & e) {
      what = e.what();
    } catch (const std::exception & e) {
      what = std::string("another exception: ") + e.what();
    }
    EXPECT_EQ(what, "No parameter value set");
  }
  rclcpp::shutdown();
}

TEST(ExpandTopicOrServiceName, points_at_the_fault_in_the_node_name_or_namespace)
{
  struct Case
  {
    const char * node;
    const char * ns;
    const char * name_type;
    size_t index;
    const char * what;
  };
  const Case cases[] = {
    {"bad name!", "/ns", "node name", 3,
     "Invalid node name: node name must not contain characters other than alphanumerics or "
     "'_':\n  'bad name!'\n      ^\n"},
    {"n-m", "/ns", "node name", 1,
     "Invalid node name: node name must not contain characters other than alphanumerics or "
     "'_':\n  'n-m'\n    ^\n"},
    {"1abc", "/ns", "node name", 0,
     "Invalid node name: node name must not start with a number:\n  '1abc'\n   ^\n"},
    {"", "/ns", "node name", 0, "Invalid node name: node name must not be empty:\n  ''\n   ^\n"},
    {"ok", "/bad ns", "namespace", 4,
     "Invalid namespace: namespace must not contain characters other than alphanumerics, '_', "
     "or '/':\n  '/bad ns'\n       ^\n"},
    {"ok", "/ns//x", "namespace", 4,
     "Invalid namespace: namespace must not contain repeated '/':\n  '/ns//x'\n       ^\n"},
    {"ok", "/ns/", "namespace", 3,
     "Invalid namespace: namespace must not end with a '/', unless only a '/':\n  '/ns/'\n      "
     "^\n"},
    {"ok", "ns", "namespace", 0,
     "Invalid namespace: namespace must be absolute, it must lead with a '/':\n  'ns'\n   ^\n"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(std::string(c.node) + " in " + c.ns);
    try {
      rclcpp::expand_topic_or_service_name("chatter", c.node, c.ns);
      ADD_FAILURE() << "nothing thrown";
    } catch (const rclcpp::exceptions::NameValidationError & e) {
      EXPECT_EQ(e.name_type, c.name_type);
      EXPECT_EQ(e.invalid_index, c.index);
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
}

}  // namespace
