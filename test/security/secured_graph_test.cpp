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

// The manager and its clients under DDS security (SROS2, Enforce), each in its enclave of a
// keystore that scripts/keystore.sh builds at test time: who may see, read and command what.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "process_graph.hpp"
#include "process_harness.hpp"

namespace
{

using namespace std::chrono_literals;
using test_support::bin_path;
using test_support::CommandResult;
using test_support::CountContaining;
using test_support::LastLine;
using test_support::LogMessages;
using test_support::Process;
using test_support::run_and_capture;
using test_support::Stream;
using test_support::TempDir;

using Env = std::map<std::string, std::string>;

// The enclave a `ros2` call runs in: none (no security at all), the keystore's "/" (what a
// process that names none gets), or a named one.
const char kUnsecured[] = "unsecured";
const char kDefaultEnclave[] = "/";

std::string SourceDir()
{
  const char * dir = std::getenv("SLEEP_MANAGER_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

std::string DomainId()
{
  const char * id = std::getenv("ROS_DOMAIN_ID");
  return id != nullptr ? id : "0";
}

/// A keystore of its own: certificate authorities, enclaves and permissions for a client list.
struct Keystore
{
  std::string dir;
  std::string domain;   // the ROS_DOMAIN_ID its permissions are for; empty: this binary's
  bool daemon = false;  // a ros2 daemon in its "/" enclave serves its domain

  Env Secured() const
  {
    Env env = {
      {"ROS_SECURITY_ENABLE", "true"},
      {"ROS_SECURITY_STRATEGY", "Enforce"},
      {"ROS_SECURITY_KEYSTORE", dir}};
    if (!domain.empty()) {
      env["ROS_DOMAIN_ID"] = domain;
    }
    return env;
  }

  /// The environment of a `ros2` call in `enclave`.
  Env Cli(const std::string & enclave) const
  {
    if (enclave == kUnsecured) {
      return {};
    }
    Env env = Secured();
    if (enclave != kDefaultEnclave) {
      env["ROS_SECURITY_ENCLAVE_OVERRIDE"] = enclave;
    }
    return env;
  }
};

class SecuredGraph : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // The stand-in's `ros2` has no security verb, and a ROS 2 without sros2 neither.
    const CommandResult security = run_and_capture({bin_path("ros2"), "security", "-h"}, 60s);
    if (security.exit_code != 0) {
      skip_reason_ = new std::string(
        "sros2 is not installed (`ros2 security` is not there: " + LastLine(security.err) +
        "); the stand-in has no DDS security");
      return;
    }
    setup_error_ = new std::string();
    dir_ = new TempDir();
    trusted_ = new Keystore{MakeKeystore("trusted", "[camera, perception, planner, lidar]")};
    // lidar once more, certified by authorities of its own that the trusted graph does not know.
    stranger_ = new Keystore{MakeKeystore("stranger", "[lidar]")};
    if (!setup_error_->empty()) {
      return;
    }
    // The probe's `ros2 node list` uses a running daemon, else starts one in the manager's
    // process group, which ends with it. One daemon for the binary, in the "/" enclave the probe
    // would give it, keeps every manager's probe on a daemon that has long discovered the graph.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until) {
      const CommandResult start = run_and_capture(
        {"setsid", "-w", bin_path("ros2"), "daemon", "start"}, 60s, trusted_->Cli("/"));
      const CommandResult status =
        run_and_capture({bin_path("ros2"), "daemon", "status"}, 30s, trusted_->Cli("/"));
      if (start.exit_code == 0 && status.out == "The daemon is running\n") {
        trusted_->daemon = true;
        return;
      }
      std::this_thread::sleep_for(500ms);
    }
    *setup_error_ = "the ros2 daemon did not start in the secured graph";
  }

  static void TearDownTestSuite()
  {
    delete trusted_;
    delete stranger_;
    delete dir_;
    delete skip_reason_;
    delete setup_error_;
    setup_error_ = nullptr;
    trusted_ = stranger_ = nullptr;
    dir_ = nullptr;
    skip_reason_ = nullptr;
  }

  void SetUp() override
  {
    if (skip_reason_ != nullptr) {
      GTEST_SKIP() << *skip_reason_;
    }
    ASSERT_TRUE(setup_error_->empty()) << *setup_error_;
  }

  static Keystore MakeKeystore(
    const std::string & name, const std::string & clients, const std::string & domain = "")
  {
    Env extra;
    if (!domain.empty()) {
      extra["ROS_DOMAIN_ID"] = domain;
    }
    const std::string params =
      dir_->Write(name + ".yaml", "/**:\n  ros__parameters:\n    client_nodes: " + clients + "\n");
    const std::string keystore = dir_->path() + "/" + name;
    std::vector<std::string> argv = {
      "bash", SourceDir() + "/scripts/keystore.sh", params, keystore};
    // Another policy in place of the shipped one, to see which refusals are the policy's.
    const char * policy = std::getenv("SLEEP_MANAGER_SECURITY_POLICY");
    if (policy != nullptr && policy[0] != '\0') {
      argv.insert(argv.end(), {"--policy", policy});
    }
    const CommandResult made = run_and_capture(argv, 240s, extra);
    if (made.exit_code != 0) {
      *setup_error_ += "keystore.sh " + name + " failed: " + made.out + made.err;
    }
    return Keystore{keystore, domain};
  }

  /// `ros2 ARGS` in an enclave of `keystore`, killed after `timeout`.
  static CommandResult Ros2(
    const Keystore & keystore, const std::string & enclave, const std::vector<std::string> & args,
    std::chrono::milliseconds timeout = 60s)
  {
    std::vector<std::string> argv = {bin_path("ros2")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_and_capture(argv, timeout, keystore.Cli(enclave));
  }

  /// A demo client in the enclave named after it.
  static std::unique_ptr<Process> StartClient(
    const Keystore & keystore, const std::string & name,
    const std::vector<std::string> & parameters = {})
  {
    std::vector<std::string> argv = {bin_path("demo_lifecycle_node"),
                                     "--ros-args",
                                     "-r",
                                     "__node:=" + name,
                                     "--enclave",
                                     "/" + name};
    for (const auto & parameter : parameters) {
      argv.push_back("-p");
      argv.push_back(parameter);
    }
    return std::make_unique<Process>(argv, keystore.Secured());
  }

  /// The manager in its enclave on `params` (the body of its parameter file).
  std::unique_ptr<Process> StartManager(const Keystore & keystore, const std::string & params)
  {
    const std::string file = dir_->Write(
      "manager_" + std::to_string(++managers_) + ".yaml", test_support::ManagerParams(params));
    Env env = keystore.Secured();
    env["PATH"] = test_support::BuildPath();
    return std::make_unique<Process>(
      std::vector<std::string>{
        bin_path("sleep_manager"), "--ros-args", "--params-file", file, "--enclave",
        "/sleep_manager"},
      env);
  }

  /// `ros2 lifecycle get NODE` as "<label> [<id>]" in `enclave`, once the node is found (through
  /// the handshakes discovery takes a moment); the last error else. The keystore's daemon lists
  /// the node and a node in `enclave` makes the call; without one no call may start a daemon,
  /// which would then serve the manager's probe in `enclave` (or see another keystore's graph).
  static std::string StateOf(
    const Keystore & keystore, const std::string & node, const std::string & enclave = "/operator")
  {
    // Handshakes and discovery of a secured graph take minutes on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::string> args = {"lifecycle", "get", node};
      if (!keystore.daemon) {
        args.insert(args.end(), {"--no-daemon", "--spin-time", "2"});
      }
      const CommandResult got = Ros2(keystore, enclave, args, std::chrono::seconds(60));
      if (got.exit_code == 0 && !got.out.empty()) {
        return LastLine(got.out);
      }
      last = "error: " + LastLine(got.err) + (got.timed_out ? " (timed out)" : "");
      std::this_thread::sleep_for(200ms);
    }
    return last;
  }

  /// Waits until every one of these nodes is active.
  static ::testing::AssertionResult WaitActive(
    const Keystore & keystore, const std::vector<std::string> & nodes)
  {
    for (const auto & node : nodes) {
      const std::string state = StateOf(keystore, node);
      if (state != "active [3]") {
        return ::testing::AssertionFailure() << node << " is " << state;
      }
    }
    return ::testing::AssertionSuccess();
  }

  /// The three clients of the stage plan camera -> perception -> planner, up and listed.
  static void StartStagedClients(std::map<std::string, std::unique_ptr<Process>> & clients)
  {
    for (const char * name : {"camera", "perception", "planner"}) {
      clients[name] = StartClient(*trusted_, name);
    }
    for (const char * name : {"/camera", "/perception", "/planner"}) {
      ASSERT_EQ(StateOf(*trusted_, name), "inactive [2]") << name;
    }
  }

  static std::string StagedParams(int resync_time = 600)
  {
    return "    client_nodes: [camera, perception, planner]\n"
           "    constraint_node_list: [perception, planner]\n"
           "    constraint:\n"
           "      perception: [camera]\n"
           "      planner: [perception]\n"
           "    resync_time: " +
           std::to_string(resync_time) + "\n    wait_async_done: 15\n";
  }

  /// The manager on the staged clients, woken by the operator and every client active.
  std::unique_ptr<Process> StartAwakeGraph(
    std::map<std::string, std::unique_ptr<Process>> & clients)
  {
    StartStagedClients(clients);
    if (HasFatalFailure()) {
      return nullptr;
    }
    auto manager = StartManager(*trusted_, StagedParams());
    EXPECT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 60s)) << Log(*manager);
    const CommandResult woken =
      Ros2(*trusted_, "/operator", {"lifecycle", "set", "/sleep_manager", "awake"}, 120s);
    EXPECT_EQ(woken.exit_code, 0) << woken.out << woken.err;
    EXPECT_TRUE(WaitActive(*trusted_, {"/camera", "/perception", "/planner"}));
    return manager;
  }

  static std::string Log(const Process & process) { return process.stderr_text(); }

  static TempDir * dir_;
  static Keystore * trusted_;
  static Keystore * stranger_;
  static std::string * skip_reason_;
  static std::string * setup_error_;  // empty when all went well
  int managers_ = 0;
};

TempDir * SecuredGraph::dir_ = nullptr;
Keystore * SecuredGraph::trusted_ = nullptr;
Keystore * SecuredGraph::stranger_ = nullptr;
std::string * SecuredGraph::skip_reason_ = nullptr;
std::string * SecuredGraph::setup_error_ = nullptr;

/// Index of the first message that contains `part`, or -1.
int IndexOf(const std::vector<std::string> & messages, const std::string & part)
{
  for (size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].find(part) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST_F(SecuredGraph, WakesAndSleepsInStageOrder)
{
  std::map<std::string, std::unique_ptr<Process>> clients;
  StartStagedClients(clients);
  ASSERT_FALSE(HasFatalFailure());
  // The first tick wakes them: the probe found every client through the secured graph.
  auto manager = StartManager(*trusted_, StagedParams(2));
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 60s)) << Log(*manager);
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "timer cancel", 120s)) << Log(*manager);
  EXPECT_TRUE(WaitActive(*trusted_, {"/camera", "/perception", "/planner"}));
  EXPECT_EQ(CountContaining(*manager, " not exit"), 0u) << Log(*manager);
  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager"), "wake [3]");

  const CommandResult slept =
    Ros2(*trusted_, "/operator", {"lifecycle", "set", "/sleep_manager", "sleep"}, 120s);
  EXPECT_EQ(slept.exit_code, 0) << slept.out << slept.err;
  EXPECT_TRUE(test_support::HasLine(slept.out, "Transitioning successful")) << slept.out;
  for (const char * name : {"/camera", "/perception", "/planner"}) {
    EXPECT_EQ(StateOf(*trusted_, name), "inactive [2]") << name;
  }
  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager"), "sleep [2]");

  const auto messages = LogMessages(*manager);
  const int wake_camera = IndexOf(messages, "camera Syncing target state: wake");
  const int wake_perception = IndexOf(messages, "perception Syncing target state: wake");
  const int wake_planner = IndexOf(messages, "planner Syncing target state: wake");
  const int sleep_camera = IndexOf(messages, "camera Syncing target state: sleep");
  const int sleep_perception = IndexOf(messages, "perception Syncing target state: sleep");
  const int sleep_planner = IndexOf(messages, "planner Syncing target state: sleep");
  EXPECT_TRUE(0 <= wake_camera && wake_camera < wake_perception && wake_perception < wake_planner)
    << Log(*manager);
  EXPECT_TRUE(
    0 <= sleep_planner && sleep_planner < sleep_perception && sleep_perception < sleep_camera)
    << Log(*manager);

  // Ctrl-C ends it cleanly: an exit with its participant still up races Cyclone's threads
  // against OpenSSL's cleanup, which under security they use for every message.
  ASSERT_TRUE(manager->send_signal(SIGINT));
  const auto status = manager->wait_exit(60s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.describe() << "\n" << Log(*manager);
}

TEST_F(SecuredGraph, ParticipantWithoutCertificatesSeesNothingAndChangesNothing)
{
  std::map<std::string, std::unique_ptr<Process>> clients;
  auto manager = StartAwakeGraph(clients);
  ASSERT_TRUE(manager != nullptr && !HasFailure());

  // A listing of its own (the daemon answers any local caller with its secured view).
  const CommandResult listing =
    Ros2(*trusted_, kUnsecured, {"node", "list", "--no-daemon", "--spin-time", "5"}, 60s);
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  for (const char * name : {"/sleep_manager\n", "/camera\n", "/perception\n", "/planner\n"}) {
    EXPECT_EQ(listing.out.find(name), std::string::npos) << listing.out;
  }
  const CommandResult set = Ros2(
    *trusted_, kUnsecured,
    {"lifecycle", "set", "/sleep_manager", "sleep", "--no-daemon", "--spin-time", "5"}, 60s);
  EXPECT_NE(set.exit_code, 0) << set.out;
  EXPECT_TRUE(test_support::HasLine(set.err, "Node not found")) << set.out << set.err;
  // Straight at a client's service: it waits for a server it never finds.
  const CommandResult call = Ros2(
    *trusted_, kUnsecured,
    {"service", "call", "/camera/change_state", "lifecycle_msgs/srv/ChangeState",
     "{transition: {id: 4}}"},
    15s);
  EXPECT_TRUE(call.timed_out) << call.out << call.err;
  EXPECT_EQ(call.out.find("response:"), std::string::npos) << call.out;

  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager"), "wake [3]");
  for (const char * name : {"/camera", "/perception", "/planner"}) {
    EXPECT_EQ(StateOf(*trusted_, name), "active [3]") << name;
  }
}

// An enclave whose permissions leave a service out cannot even create the client for it.
struct RefusedCall
{
  const char * enclave;
  const char * service;
};

TEST_F(SecuredGraph, EnclaveWithoutPermissionCannotCreateTheClient)
{
  std::map<std::string, std::unique_ptr<Process>> clients;
  auto manager = StartAwakeGraph(clients);
  ASSERT_TRUE(manager != nullptr && !HasFailure());

  const std::vector<RefusedCall> refused = {
    {kDefaultEnclave, "/sleep_manager/change_state"},
    {kDefaultEnclave, "/camera/change_state"},
    {"/observer", "/sleep_manager/change_state"},
    {"/observer", "/planner/change_state"},
    // The operator commands the manager, not its clients behind its back.
    {"/operator", "/camera/change_state"},
  };
  for (const auto & c : refused) {
    SCOPED_TRACE(std::string(c.enclave) + " calls " + c.service);
    const std::string service(c.service);
    const CommandResult call = Ros2(
      *trusted_, c.enclave,
      {"service", "call", service, "lifecycle_msgs/srv/ChangeState", "{transition: {id: 4}}"}, 60s);
    EXPECT_FALSE(call.timed_out) << call.out << call.err;
    EXPECT_NE(call.exit_code, 0) << call.out;
    const std::string topic = "rq" + service + "Request";
    EXPECT_NE(call.err.find("failed to create topic [" + topic + "]"), std::string::npos)
      << call.err;
    EXPECT_EQ(call.out.find("response:"), std::string::npos) << call.out;
  }
  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager"), "wake [3]");
  for (const char * name : {"/camera", "/perception", "/planner"}) {
    EXPECT_EQ(StateOf(*trusted_, name), "active [3]") << name;
  }
  EXPECT_EQ(CountContaining(*manager, "Syncing target state: sleep"), 0u) << Log(*manager);
}

TEST_F(SecuredGraph, ObserverReadsStatesButCannotCommand)
{
  std::map<std::string, std::unique_ptr<Process>> clients;
  auto manager = StartAwakeGraph(clients);
  ASSERT_TRUE(manager != nullptr && !HasFailure());

  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager", "/observer"), "wake [3]");
  EXPECT_EQ(StateOf(*trusted_, "/camera", "/observer"), "active [3]");
  const CommandResult set = Ros2(
    *trusted_, "/observer",
    {"lifecycle", "set", "/sleep_manager", "sleep", "--no-daemon", "--spin-time", "3"}, 60s);
  EXPECT_FALSE(set.timed_out) << set.out << set.err;
  EXPECT_NE(set.exit_code, 0) << set.out;
  EXPECT_FALSE(test_support::HasLine(set.out, "Transitioning successful")) << set.out;
  EXPECT_NE(set.err.find("rq/sleep_manager/change_stateRequest"), std::string::npos) << set.err;
  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager", "/observer"), "wake [3]");
  EXPECT_EQ(StateOf(*trusted_, "/planner", "/observer"), "active [3]");
}

TEST_F(SecuredGraph, ClientTheManagerCannotAuthenticateFailsItsStageAndIsRetried)
{
  // lidar runs with certificates of another keystore: the graph never sees it, nor it the
  // manager. Registered all the same, it fails its stage on every tick; its dependent never wakes.
  auto camera = StartClient(*trusted_, "camera");
  auto perception = StartClient(*trusted_, "perception");
  auto lidar = StartClient(*stranger_, "lidar");
  ASSERT_EQ(StateOf(*trusted_, "/camera"), "inactive [2]");
  ASSERT_EQ(StateOf(*trusted_, "/perception"), "inactive [2]");
  ASSERT_EQ(StateOf(*stranger_, "/lidar"), "inactive [2]");
  auto manager = StartManager(
    *trusted_,
    "    client_nodes: [camera, lidar, perception]\n"
    "    register_absent_clients: true\n"
    "    constraint_node_list: [perception]\n"
    "    constraint:\n"
    "      perception: [camera, lidar]\n"
    "    resync_time: 2\n    wait_async_done: 5\n");
  // The probe cannot see it either.
  ASSERT_TRUE(manager->wait_for_line(
    Stream::err, "lidar is registered all the same: its stages fail until it appears", 60s))
    << Log(*manager);
  ASSERT_TRUE(manager->wait_for_line(Stream::err, "sleep stages:", 30s)) << Log(*manager);
  // The first failed wake-up and two retries that fail the same way.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    EXPECT_TRUE(manager->wait_for_line(
      Stream::err, "ErrorCode: 101400002, Server:/lidar/get_state not exist",
      std::chrono::seconds(90)))
      << Log(*manager);
    EXPECT_TRUE(manager->wait_for_line(
      Stream::err,
      std::regex("ErrorCode: 102600003, wakeup failed, maybe some nodes failed, wait 2 seconds"),
      std::chrono::seconds(90)))
      << Log(*manager);
  }
  EXPECT_EQ(StateOf(*trusted_, "/sleep_manager"), "sync_failed [0]");
  EXPECT_EQ(StateOf(*trusted_, "/camera"), "active [3]");
  EXPECT_EQ(StateOf(*trusted_, "/perception"), "inactive [2]");
  EXPECT_EQ(StateOf(*stranger_, "/lidar"), "inactive [2]");
  EXPECT_EQ(CountContaining(*manager, "perception Syncing target state"), 0u) << Log(*manager);
  EXPECT_EQ(CountContaining(*manager, "timer cancel"), 0u) << Log(*manager);
}

TEST_F(SecuredGraph, ReportsReachTheObserverButNoParticipantWithoutCertificates)
{
  std::map<std::string, std::unique_ptr<Process>> clients;
  auto manager = StartAwakeGraph(clients);
  ASSERT_TRUE(manager != nullptr && !HasFailure());

  const std::vector<std::string> diagnostics = {
    "topic",       "echo",         "--once",
    "--no-daemon", "/diagnostics", "diagnostic_msgs/msg/DiagnosticArray"};
  const CommandResult read = Ros2(*trusted_, "/observer", diagnostics, 60s);
  EXPECT_EQ(read.exit_code, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("sleep_manager: manager"), std::string::npos) << read.out;
  const CommandResult intruder = Ros2(*trusted_, kUnsecured, diagnostics, 10s);
  EXPECT_TRUE(intruder.timed_out) << intruder.out << intruder.err;
  EXPECT_EQ(intruder.out.find("sleep_manager"), std::string::npos) << intruder.out;

  // Transition events: the observer's subscription is matched before the operator commands.
  const std::vector<std::string> events = {
    bin_path("ros2"),
    "topic",
    "echo",
    "--no-daemon",
    "/sleep_manager/transition_event",
    "lifecycle_msgs/msg/TransitionEvent"};
  Process observer(events, trusted_->Cli("/observer"));
  Process outsider(events, trusted_->Cli(kUnsecured));
  // The observer's subscription in the graph before the event it must see: a tool that starts
  // slowly on a busy machine would miss it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  CommandResult info;
  while (std::chrono::steady_clock::now() < until) {
    info = Ros2(*trusted_, "/", {"topic", "info", "/sleep_manager/transition_event"});
    if (
      info.exit_code == 0 && !test_support::HasLine(info.out, "Subscription count: 0") &&
      info.out.find("Subscription count: ") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_NE(info.out.find("Subscription count: "), std::string::npos) << info.out << info.err;
  ASSERT_FALSE(test_support::HasLine(info.out, "Subscription count: 0"))
    << info.out << observer.stderr_text();
  const CommandResult slept =
    Ros2(*trusted_, "/operator", {"lifecycle", "set", "/sleep_manager", "sleep"}, 120s);
  ASSERT_EQ(slept.exit_code, 0) << slept.out << slept.err;
  EXPECT_TRUE(observer.wait_for_line(Stream::out, "  label: sleep", 30s))
    << observer.stdout_text() << observer.stderr_text();
  EXPECT_EQ(outsider.stdout_text().find("label"), std::string::npos) << outsider.stdout_text();
}

TEST_F(SecuredGraph, ProbeWithoutItsEnclaveDoesNotPassForAnEmptyGraph)
{
  // A graph of its own on the next domain (this binary has the network namespace to itself),
  // where no daemon runs, and a keystore without the "/" enclave the probe's `ros2` runs in.
  const std::string domain = std::to_string(std::stoi(DomainId()) + 1);
  Keystore keystore = MakeKeystore("no_probe", "[camera]", domain);
  ASSERT_TRUE(setup_error_->empty()) << *setup_error_;
  for (const char * file : {"cert.pem", "key.pem", "permissions.p7s", "permissions.xml"}) {
    std::remove((keystore.dir + "/enclaves/" + file).c_str());
  }
  auto camera = StartClient(keystore, "camera");
  ASSERT_EQ(StateOf(keystore, "/camera"), "inactive [2]");
  const std::string file = dir_->Write(
    "no_probe_manager.yaml",
    test_support::ManagerParams(
      "    client_nodes: [camera]\n    resync_time: 1\n    wait_async_done: 5\n"));
  Env env = keystore.Secured();
  env["PATH"] = test_support::BuildPath();
  Process manager(
    {bin_path("sleep_manager"), "--ros-args", "--params-file", file, "--enclave", "/sleep_manager"},
    env);
  // The probe cannot join the secured graph: that is an error, not an absent client.
  EXPECT_TRUE(
    manager.wait_for_line(Stream::err, std::regex(R"(\[(ERROR|FATAL)\].*"ros2 node list")"), 120s))
    << manager.stderr_text();
  std::this_thread::sleep_for(3s);  // ticks that must not drive the client
  EXPECT_EQ(CountContaining(manager, "camera Syncing target state"), 0u) << manager.stderr_text();
  EXPECT_EQ(CountContaining(*camera, "on_activate"), 0u) << camera->stderr_text();
  EXPECT_EQ(StateOf(keystore, "/camera"), "inactive [2]");
}

}  // namespace
