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

#include <exception>
#include <memory>
#include <string>

#include "rclcpp/rclcpp.hpp"
#include "sleep_manager/parameter_files.hpp"
#include "sleep_manager/scope_exit.hpp"
#include "sleep_manager/sleep_manager.hpp"
#include "sleep_manager/sleep_state_machine.hpp"

int main(int argc, char ** argv)
{
  std::shared_ptr<sleep_manage::SleepManager> node;
  // On every way out, before the node goes: held by its clients, it and its DDS participant
  // would outlive main, and Cyclone's threads would go on receiving while exit tears down the
  // libraries they use (OpenSSL's cleanup, under DDS security: a segfault).
  const sleep_manage::ScopeExit release_clients([&node] {
    if (node) {
      node->WaitForClientOperations();
      node->StopClientAnswers();
      node->ReleaseClients();
    }
  });
  bool spinning = false;
  bool initialised = false;
  try {
    rclcpp::init(argc, argv);
    initialised = true;
    rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 8, true);
    sleep_manage::SleepStateMachine * machine = sleep_manage::SleepStateMachine::GetInstance();
    node = std::make_shared<sleep_manage::SleepManager>("sleep_manager", machine);
    node->Init();
    executor.add_node(node->get_node_base_interface(), true);
    spinning = true;
    executor.spin();
    // Client threads of an unfinished stage must not outlive main.
    node->WaitForClientOperations();
    node->StopClientAnswers();
  } catch (const std::exception & e) {
    // Interrupted while looking for the clients: what failed then is the shutdown's doing, and
    // ending is what was asked for, as during the start-up pause.
    if (initialised && !spinning && !rclcpp::ok()) {
      rclcpp::shutdown();
      return 0;
    }
    // One line the user can act on and a plain exit status instead of an abort.
    const rclcpp::Logger logger = node ? node->get_logger() : rclcpp::get_logger("sleep_manager");
    std::string what = e.what();
    // The client library names no parameter when a file holds a list it cannot type.
    const std::string hint = what.find("No parameter value set") != std::string::npos
                               ? sleep_manage::EmptyListHint({argv, argv + argc})
                               : "";
    if (!hint.empty()) {
      what += " (" + hint + ")";
    }
    RCLCPP_FATAL(logger, "%s: %s", spinning ? "stopped" : "cannot start", what.c_str());
    rclcpp::shutdown();
    return 1;
  }
  rclcpp::shutdown();
  return 0;
}
