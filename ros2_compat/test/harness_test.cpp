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

// The test process harness of test/support, on plain shell commands.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "process_harness.hpp"

using namespace std::chrono_literals;
using test_support::Process;
using test_support::Stream;

namespace
{

// Running, not merely a zombie waiting for its new parent to reap it.
bool alive(pid_t pid)
{
  if (::kill(pid, 0) != 0 && errno == ESRCH) {
    return false;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field;
  std::string name;
  std::string state;
  stat >> pid_field >> name >> state;
  return stat && state != "Z" && state != "X";
}

}  // namespace

TEST(ProcessHarnessTest, run_and_capture_keeps_streams_apart)
{
  const auto result = test_support::run_and_capture(
    {"sh", "-c", "echo out1; echo err1 >&2; printf 'tail'; exit 3"}, 10s);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, "out1\ntail");
  EXPECT_EQ(result.err, "err1\n");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.signal, 0);
}

TEST(ProcessHarnessTest, environment_is_inherited_and_extended)
{
  ::setenv("HARNESS_INHERITED", "from_parent", 1);
  const auto result = test_support::run_and_capture(
    {"sh", "-c", "echo \"$HARNESS_INHERITED $HARNESS_EXTRA $ROS_DOMAIN_ID\""}, 10s,
    {{"HARNESS_EXTRA", "extra"}, {"HARNESS_INHERITED", "overridden"}});
  const char * domain = std::getenv("ROS_DOMAIN_ID");
  EXPECT_EQ(result.out, std::string("overridden extra ") + (domain ? domain : "") + "\n");
}

TEST(ProcessHarnessTest, waits_for_lines_in_order_on_each_stream)
{
  Process p(
    {"sh", "-c",
     "echo 'tick 1'; sleep 0.2; echo 'tick 2' >&2; sleep 0.2; echo 'tick 3'; echo done >&2"});
  const auto first = p.wait_for_line(Stream::out, "tick", 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "tick 1");
  // The same stream continues after the line already matched.
  const auto third = p.wait_for_line(Stream::out, std::regex("^tick [0-9]$"), 10s);
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, "tick 3");
  EXPECT_EQ(p.wait_for_line(Stream::err, "tick", 10s).value_or(""), "tick 2");
  EXPECT_EQ(p.wait_for_line("done", 10s).value_or(""), "done");
  // Nothing more will come: the wait ends when the streams close, well before the deadline.
  EXPECT_FALSE(p.wait_for_line("tick", 60s));
  const auto status = p.wait_exit(10s);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(p.stdout_text(), "tick 1\ntick 3\n");
  EXPECT_EQ(p.stderr_text(), "tick 2\ndone\n");
}

TEST(ProcessHarnessTest, wait_for_line_times_out)
{
  Process p({"sleep", "30"});
  EXPECT_FALSE(p.wait_for_line("never", 100ms));
  EXPECT_FALSE(p.wait_exit(100ms).finished());
  EXPECT_TRUE(p.running());
}

TEST(ProcessHarnessTest, signals_and_exit_status)
{
  Process p({"sleep", "30"});
  ASSERT_TRUE(p.send_signal(SIGTERM));
  const auto status = p.wait_exit(10s);
  ASSERT_TRUE(status.finished());
  EXPECT_TRUE(status.signaled);
  EXPECT_EQ(status.signal, SIGTERM);
  EXPECT_EQ(status.shell_status(), 128 + SIGTERM);
  EXPECT_FALSE(p.send_signal(SIGTERM));  // already reaped
}

TEST(ProcessHarnessTest, destructor_kills_a_stubborn_process_and_its_children)
{
  pid_t pid = 0;
  std::string child_pid;
  {
    Process p({"sh", "-c", "trap '' TERM; sleep 30 & echo $!; wait; wait"});
    p.set_kill_grace(200ms);
    pid = p.pid();
    const auto line = p.wait_for_line(Stream::out, std::regex("^[0-9]+$"), 10s);
    ASSERT_TRUE(line);
    child_pid = *line;
  }
  EXPECT_FALSE(alive(pid));
  // The backgrounded sleep was in the same process group.
  const pid_t child = static_cast<pid_t>(std::stol(child_pid));
  for (int i = 0; i < 200 && alive(child); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(alive(child)) << "child " << child << " survived";
}

TEST(ProcessHarnessTest, run_and_capture_stops_a_command_at_its_timeout)
{
  const auto result = test_support::run_and_capture({"sh", "-c", "echo started; sleep 30"}, 300ms);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.out, "started\n");
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.signal, SIGTERM);
}

TEST(ProcessHarnessTest, missing_executable_and_bin_path)
{
  const auto result = test_support::run_and_capture({"/nonexistent/program"}, 10s);
  EXPECT_EQ(result.exit_code, 127);
  EXPECT_NE(result.err.find("cannot execute /nonexistent/program"), std::string::npos)
    << result.err;

  const char * saved = std::getenv("SLEEP_MANAGER_BIN_DIR");
  const std::string previous = saved ? saved : "";
  // The build's own executable when it has one; otherwise the name, to be found on PATH.
  char dir_template[] = "/tmp/harness_bin_XXXXXX";
  const std::string dir = ::mkdtemp(dir_template);
  const std::string tool = dir + "/sleep_manager";
  std::ofstream(tool) << "#!/bin/sh\n";
  ::chmod(tool.c_str(), 0755);
  ::setenv("SLEEP_MANAGER_BIN_DIR", dir.c_str(), 1);
  EXPECT_EQ(test_support::bin_path("sleep_manager"), tool);
  EXPECT_EQ(test_support::bin_path("ros2_not_built_here"), "ros2_not_built_here");
  ::unlink(tool.c_str());
  ::rmdir(dir.c_str());
  if (saved) {
    ::setenv("SLEEP_MANAGER_BIN_DIR", previous.c_str(), 1);
  } else {
    ::unsetenv("SLEEP_MANAGER_BIN_DIR");
  }
}
