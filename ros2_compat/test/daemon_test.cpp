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

// The `ros2 daemon` of the substitute: its verbs as the real CLI prints them, the listings it
// answers, and how it starts, stops and fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_expect.hpp"
#include "daemon.hpp"
#include "process_harness.hpp"

using namespace std::chrono_literals;
using test_support::CommandResult;
using test_support::Process;

namespace
{

using compat_test::Expect;
using compat_test::expect_all;
using compat_test::ros2;
using Clock = std::chrono::steady_clock;

const char * const kRunning = "The daemon is running\n";
const char * const kNotRunning = "The daemon is not running\n";

std::unique_ptr<Process> demo_node(const std::string & name)
{
  return compat_test::demo_node({"-r", "__node:=" + name});
}

bool listed(const std::string & listing, const std::string & name)
{
  return listing.find(name + "\n") != std::string::npos;
}

/// Polls `ros2 <args>` until `done` holds for its output; false after the deadline.
template <typename Predicate>
bool poll_until(
  const std::vector<std::string> & args, Predicate done, std::chrono::seconds deadline)
{
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    if (done(ros2(args).out)) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class Daemon : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(ros2({"daemon", "stop"}).exit_code, 0); }
  void TearDown() override { ros2({"daemon", "stop"}); }
};

TEST_F(Daemon, VerbsPrintWhatTheRealCliPrints)
{
  const std::string start_usage = "usage: ros2 daemon start [-h] [--debug]\n";
  const std::string daemon_usage =
    "usage: ros2 daemon [-h]\n"
    "                   Call `ros2 daemon <command> -h` for more detailed usage.\n"
    "                   ...\n";
  expect_all({
    {{"daemon", "status"}, kNotRunning, "", 0},
    {{"daemon", "stop"}, kNotRunning, "", 0},
    {{"daemon", "start"}, "The daemon has been started\n", "", 0},
    {{"daemon", "start"}, "The daemon is already running\n", "", 0},
    {{"daemon", "status"}, kRunning, "", 0},
    {{"daemon", "stop"}, "The daemon has been stopped\n", "", 0},
    {{"daemon", "status"}, kNotRunning, "", 0},
    {{"daemon", "start", "-h"},
     start_usage + "\nStart the daemon if it isn't running\n\noptions:\n"
                   "  -h, --help   show this help message and exit\n"
                   "  --debug, -d  Print debug messages\n",
     "",
     0},
    {{"daemon", "stop", "-h"},
     "usage: ros2 daemon stop [-h]\n\nStop the daemon if it is running\n\noptions:\n"
     "  -h, --help  show this help message and exit\n",
     "",
     0},
    {{"daemon", "bogus"},
     "",
     daemon_usage +
       "ros2 daemon: error: argument Call `ros2 daemon <command> -h` for more detailed usage.: "
       "invalid choice: 'bogus' (choose from 'start', 'status', 'stop')\n",
     2},
  });
}

TEST_F(Daemon, ADaemonThatCannotStartIsReportedNotAwaited)
{
  const std::map<std::string, std::string> bad_domain = {{"ROS_DOMAIN_ID", "abc"}};
  const auto start = test_support::run_and_capture(
    {test_support::bin_path("ros2"), "daemon", "start"}, 20s, bad_domain);
  EXPECT_EQ(start.exit_code, 1);
  EXPECT_EQ(
    start.err,
    "The daemon exited while starting (`ros2 daemon start --debug` shows its messages)\n");
  // A listing still says what is wrong.
  const auto listing = test_support::run_and_capture(
    {test_support::bin_path("ros2"), "node", "list"}, 20s, bad_domain);
  EXPECT_EQ(listing.exit_code, 1);
  EXPECT_EQ(listing.err, "failed to initialize rcl: invalid ROS_DOMAIN_ID 'abc'\n");
}

TEST_F(Daemon, ListingsStartItAndNoDaemonLeavesItAlone)
{
  auto node = demo_node("dn_auto");
  ASSERT_TRUE(poll_until(
    {"node", "list", "--no-daemon"},
    [](const std::string & out) { return listed(out, "/dn_auto"); }, 30s));
  EXPECT_EQ(ros2({"daemon", "status"}).out, kNotRunning);

  // The first listing answers itself and leaves a daemon for the next ones, holding none of
  // the caller's streams: a caller reading to end-of-file (popen) must not wait for it.
  Process first({test_support::bin_path("ros2"), "node", "list"});
  ASSERT_TRUE(first.wait_exit(30s).finished());
  EXPECT_TRUE(first.wait_output_closed(10s));
  EXPECT_EQ(first.output(test_support::Stream::out), "/dn_auto\n");
  ASSERT_TRUE(poll_until(
    {"daemon", "status"}, [](const std::string & out) { return out == kRunning; }, 10s));
  // A daemon answers from what it has discovered by itself, as ros2cli's does: on a busy machine
  // it learns of the node, and of its endpoints, some time after it started.
  EXPECT_TRUE(poll_until(
    {"lifecycle", "nodes"}, [](const std::string & out) { return out == "/dn_auto\n"; }, 30s));
  expect_all({
    {{"node", "list"}, "/dn_auto\n", "", 0},
    {{"lifecycle", "nodes"}, "/dn_auto\n", "", 0},
    {{"service", "type", "/dn_auto/get_state"}, "lifecycle_msgs/srv/GetState\n", "", 0},
    {{"service", "find", "lifecycle_msgs/srv/ChangeState"}, "/dn_auto/change_state\n", "", 0},
    {{"topic", "list"}, "/dn_auto/transition_event\n/parameter_events\n/rosout\n", "", 0},
  });
  // The daemon's answer is the direct one, once it has heard of every endpoint (on a busy
  // machine, later than of the node).
  const std::string direct =
    ros2({"service", "list", "-t", "--no-daemon", "--spin-time", "10"}).out;
  EXPECT_NE(direct, "");
  EXPECT_TRUE(poll_until(
    {"service", "list", "-t"}, [&direct](const std::string & out) { return out == direct; }, 30s))
    << ros2({"service", "list", "-t"}).out << "\nnot\n"
    << direct;

  // A stopped daemon has left the graph by the time `stop` returns.
  ASSERT_EQ(ros2({"daemon", "stop"}).out, "The daemon has been stopped\n");
  EXPECT_FALSE(std::regex_search(
    ros2({"node", "list", "-a", "--no-daemon"}).out, std::regex("_ros2cli_daemon_")));
}

TEST_F(Daemon, ListsEveryNodeUpAndDropsTheOnesThatLeave)
{
  ASSERT_EQ(ros2({"daemon", "start"}).exit_code, 0);
  std::map<std::string, std::unique_ptr<Process>> nodes;
  for (const std::string name : {"dl_a", "dl_b", "dl_c", "dl_gone", "dl_killed"}) {
    nodes[name] = demo_node(name);
  }
  const std::string all = "/dl_a\n/dl_b\n/dl_c\n/dl_gone\n/dl_killed\n";
  ASSERT_TRUE(poll_until(
    {"node", "list"}, [&](const std::string & out) { return out == all; }, 30s));
  // Once listed, always listed: none missed over many calls.
  int missed = 0;
  for (int i = 0; i < 50; ++i) {
    missed += ros2({"node", "list"}).out == all ? 0 : 1;
  }
  EXPECT_EQ(missed, 0);

  // A clean exit is seen at once; a killed process only when its DDS lease runs out.
  ASSERT_TRUE(nodes["dl_gone"]->send_signal(SIGINT));
  ASSERT_TRUE(nodes["dl_gone"]->wait_exit(10s).finished());
  EXPECT_TRUE(poll_until(
    {"node", "list"}, [](const std::string & out) { return !listed(out, "/dl_gone"); }, 3s));
  ASSERT_TRUE(nodes["dl_killed"]->send_signal(SIGKILL));
  ASSERT_TRUE(nodes["dl_killed"]->wait_exit(10s).finished());
  EXPECT_TRUE(listed(ros2({"node", "list"}).out, "/dl_killed"));
  EXPECT_TRUE(poll_until(
    {"node", "list"}, [](const std::string & out) { return !listed(out, "/dl_killed"); }, 30s));
  EXPECT_EQ(ros2({"node", "list"}).out, "/dl_a\n/dl_b\n/dl_c\n");

  // A node started now is listed too.
  nodes["dl_late"] = demo_node("dl_late");
  EXPECT_TRUE(poll_until(
    {"node", "list"}, [](const std::string & out) { return listed(out, "/dl_late"); }, 30s));
}

TEST_F(Daemon, OneDaemonPerDomainAndNetworkSetting)
{
  ASSERT_EQ(ros2({"daemon", "start"}).exit_code, 0);
  const char * domain = std::getenv("ROS_DOMAIN_ID");
  const std::string other_domain = std::to_string((domain ? std::atoi(domain) : 0) % 100 + 110);
  const std::vector<std::map<std::string, std::string>> others = {
    {{"ROS_DOMAIN_ID", other_domain}},
    {{"ROS_LOCALHOST_ONLY", "0"}},
    {{"CYCLONEDDS_URI", "<Tracing><Verbosity>warning</Verbosity></Tracing>"}},
  };
  for (const auto & env : others) {
    const std::string what = testing::PrintToString(env);
    const auto status =
      test_support::run_and_capture({test_support::bin_path("ros2"), "daemon", "status"}, 20s, env);
    EXPECT_EQ(status.out, kNotRunning) << what;
  }
  EXPECT_EQ(ros2({"daemon", "status"}).out, kRunning);
}

TEST_F(Daemon, StopsByItselfWhenIdle)
{
  Process daemon({test_support::bin_path("_ros2_daemon"), "--timeout", "1"});
  ASSERT_TRUE(poll_until(
    {"daemon", "status"}, [](const std::string & out) { return out == kRunning; }, 10s));
  const auto status = daemon.wait_exit(20s);
  ASSERT_TRUE(status.finished());
  EXPECT_TRUE(status.exited && status.code == 0) << status.describe();
  EXPECT_EQ(ros2({"daemon", "status"}).out, kNotRunning);
}

TEST_F(Daemon, ListingsSurviveADaemonThatDiedOrHangs)
{
  auto node = demo_node("dd_node");
  {
    Process daemon({test_support::bin_path("_ros2_daemon")});
    ASSERT_TRUE(poll_until(
      {"node", "list"}, [](const std::string & out) { return out == "/dd_node\n"; }, 30s));
    ASSERT_TRUE(daemon.send_signal(SIGKILL));
    ASSERT_TRUE(daemon.wait_exit(10s).finished());
  }
  // Its socket went with it: the next call answers directly and starts a new one. The direct
  // answer is what its node discovers in its spin time: one a busy machine keeps up with.
  EXPECT_EQ(ros2({"node", "list", "--spin-time", "10"}).out, "/dd_node\n");
  EXPECT_TRUE(poll_until(
    {"daemon", "status"}, [](const std::string & out) { return out == kRunning; }, 30s));
  ASSERT_EQ(ros2({"daemon", "stop"}).exit_code, 0);

  // A listener that takes connections and never answers costs a call its wait for an answer
  // (as long as a slow daemon on a busy machine gets), no more.
  const int wedged = ros2cli::bind_daemon_socket(ros2cli::daemon_socket_name());
  ASSERT_GE(wedged, 0);
  const CommandResult listing = ros2({"node", "list", "--spin-time", "10"});
  EXPECT_EQ(listing.out, "/dd_node\n");
  EXPECT_EQ(listing.exit_code, 0);
  ::close(wedged);
}

}  // namespace
