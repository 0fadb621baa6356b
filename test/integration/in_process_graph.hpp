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

#ifndef INTEGRATION__IN_PROCESS_GRAPH_HPP_
#define INTEGRATION__IN_PROCESS_GRAPH_HPP_

// A manager and its client lifecycle nodes in one process, talking over DDS and spun by one
// 8-thread executor, so that tests can drive the sequences and handlers directly and watch
// every log line and every client callback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "background_spinner.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "log_capture.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "ros_suite.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace test_support
{

using CallbackReturn = rclcpp_lifecycle::node_interfaces::LifecycleNodeInterface::CallbackReturn;

/// What every client callback did, in the order the callbacks started.
class Journal
{
public:
  void Add(const std::string & entry)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }

  std::vector<std::string> Entries() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

  size_t Count(const std::string & entry) const
  {
    size_t count = 0;
    for (const auto & e : Entries()) {
      count += e == entry ? 1 : 0;
    }
    return count;
  }

  /// Position of the first entry, or -1.
  int Position(const std::string & entry) const
  {
    const auto entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == entry) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void Clear()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  /// Activations and deactivations running right now, over all clients.
  std::atomic<int> activating{0};
  std::atomic<int> deactivating{0};
  /// Set when an activation and a deactivation ever ran at the same time.
  std::atomic<bool> overlapped{false};

private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

/// A managed node whose activate/deactivate callbacks can be slowed down or made to fail.
class TestClient : public rclcpp_lifecycle::LifecycleNode
{
public:
  TestClient(const std::string & name, std::shared_ptr<Journal> journal)
  : rclcpp_lifecycle::LifecycleNode(name), journal_(std::move(journal))
  {
  }

  CallbackReturn on_activate(const rclcpp_lifecycle::State & previous) override
  {
    return Run(
      "activate", activate_delay_ms, activate_failures, journal_->activating,
      journal_->deactivating, previous, true);
  }

  CallbackReturn on_deactivate(const rclcpp_lifecycle::State & previous) override
  {
    return Run(
      "deactivate", deactivate_delay_ms, deactivate_failures, journal_->deactivating,
      journal_->activating, previous, false);
  }

  uint8_t StateId() { return get_current_state().id(); }

  std::atomic<int> activate_delay_ms{0};
  std::atomic<int> deactivate_delay_ms{0};
  /// The next N calls fail; a negative count fails every call.
  std::atomic<int> activate_failures{0};
  std::atomic<int> deactivate_failures{0};
  /// While set, a transition callback does not return: a client busy for as long as a test
  /// needs, whatever the machine's speed.
  std::atomic<bool> held{false};

private:
  CallbackReturn Run(
    const char * what, const std::atomic<int> & delay_ms, std::atomic<int> & failures,
    std::atomic<int> & running, const std::atomic<int> & opposite,
    const rclcpp_lifecycle::State & previous, bool activate)
  {
    journal_->Add(std::string(what) + " " + get_name());
    if (++running > 0 && opposite.load() > 0) {
      journal_->overlapped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
    while (held.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (opposite.load() > 0) {
      journal_->overlapped = true;
    }
    --running;
    journal_->Add(std::string("end ") + what + " " + get_name());
    const int left = failures.load();
    if (left != 0) {
      if (left > 0) {
        --failures;
      }
      return CallbackReturn::FAILURE;
    }
    return activate ? rclcpp_lifecycle::LifecycleNode::on_activate(previous)
                    : rclcpp_lifecycle::LifecycleNode::on_deactivate(previous);
  }

  std::shared_ptr<Journal> journal_;
};

class TestMachine : public sleep_manage::SleepStateMachine
{
public:
  TestMachine() = default;
};

/// The manager with its registry filled by hand, bypassing the parameters and the probe.
class TestManager : public sleep_manage::SleepManager
{
public:
  explicit TestManager(sleep_manage::SleepStateMachine * machine)
  : SleepManager("sleep_manager", machine)
  {
  }

  using SleepManager::in_sleep_pipe;
  using SleepManager::in_wakeup_pipe;
  using SleepManager::resync_timer;
  using SleepManager::resync_transition;
  using SleepManager::Sleep;
  using SleepManager::sleep_degrees;
  using SleepManager::sleep_interrupt;
  using SleepManager::WakeUp;
  using SleepManager::wakeup_degrees;
  using SleepManager::wakeup_interrupt;

  /// The wiring of start-up, with a timer that never fires by itself: tests tick by hand.
  void Wire(int wait_seconds)
  {
    RegisterTransitionCallbacks();
    resync_time = 1;
    wait_async_done = wait_seconds;
    StartResyncTimer(std::chrono::hours(24));
  }

  /// Registers a client as start-up does for one that is running.
  int Add(const std::string & name, bool allow_fail = false)
  {
    return RegisterClient(name, allow_fail)->index;
  }

  /// `client` wakes after `before` and sleeps before it.
  void Relate(int client, int before) { AddConstraint(*clients[client], *clients[before]); }

  void Finish() { FinishRegistry(); }

  /// Breaks the client -> manager cycle; only once the executor stopped, as the SleepClients'
  /// groups and clients must outlive the spinning.
  void Release()
  {
    clients.clear();
    client_map.clear();
  }

  std::string StateLabel()
  {
    auto request = std::make_shared<lifecycle_msgs::srv::GetState::Request>();
    auto response = std::make_shared<lifecycle_msgs::srv::GetState::Response>();
    GetStateCallBack(nullptr, request, response);
    return response->current_state.label;
  }

  /// A change_state request as the service would hand it over.
  bool Request(uint8_t transition)
  {
    auto request = std::make_shared<lifecycle_msgs::srv::ChangeState::Request>();
    request->transition.id = transition;
    auto response = std::make_shared<lifecycle_msgs::srv::ChangeState::Response>();
    ChangeStateCallBack(nullptr, request, response);
    return response->success;
  }
};

class InProcessGraph : public RosSuite
{
protected:
  void SetUp() override
  {
    static int run = 0;
    prefix_ = "t" + std::to_string(++run) + "_";
    journal_ = std::make_shared<Journal>();
    machine_ = std::make_unique<TestMachine>();
    manager_ = std::make_shared<TestManager>(machine_.get());
    executor_ = std::make_unique<rclcpp::executors::MultiThreadedExecutor>(
      rclcpp::ExecutorOptions(), 8, true);
  }

  void TearDown() override
  {
    // Their answers need the executor.
    if (manager_) {
      manager_->WaitForClientOperations();
    }
    // Real rclcpp may crash when what a spinning executor waits on is destroyed.
    spinner_.reset();
    if (manager_) {
      manager_->Release();
    }
    executor_.reset();
    clients_.clear();
    manager_.reset();
  }

  /// A client node named <prefix><name>, in "inactive" or, with `active`, "active".
  std::shared_ptr<TestClient> MakeClient(const std::string & name, bool active)
  {
    auto client = std::make_shared<TestClient>(prefix_ + name, journal_);
    client->configure();
    if (active) {
      client->activate();
    }
    journal_->Clear();
    clients_.push_back(client);
    return client;
  }

  /// Registers clients (made before with MakeClient, and in the manager with Add) and starts
  /// spinning. Every SleepClient is made before this, as the manager does (real rclcpp takes a
  /// callback group made later in only when the executor happens to wake).
  void Start(int wait_seconds)
  {
    manager_->Wire(wait_seconds);
    manager_->Finish();
    executor_->add_node(manager_->get_node_base_interface());
    for (const auto & client : clients_) {
      executor_->add_node(client->get_node_base_interface());
    }
    spinner_ = std::make_unique<BackgroundSpinner>(*executor_);
  }

  std::string Name(const std::string & name) const { return prefix_ + name; }

  bool AllIn(uint8_t state)
  {
    for (const auto & client : clients_) {
      if (client->StateId() != state) {
        return false;
      }
    }
    return true;
  }

  /// Runs a request on a thread of its own, as a service call would.
  std::future<bool> RequestAsync(uint8_t transition)
  {
    return std::async(
      std::launch::async, [this, transition] { return manager_->Request(transition); });
  }

  template <typename T>
  static bool Ready(std::future<T> & future, std::chrono::seconds deadline)
  {
    return future.wait_for(deadline) == std::future_status::ready;
  }

  std::string prefix_;
  std::shared_ptr<Journal> journal_;
  std::unique_ptr<TestMachine> machine_;
  std::shared_ptr<TestManager> manager_;
  std::vector<std::shared_ptr<TestClient>> clients_;
  std::unique_ptr<rclcpp::executors::MultiThreadedExecutor> executor_;
  std::unique_ptr<BackgroundSpinner> spinner_;
  LogCapture logs_;
};

}  // namespace test_support

#endif  // INTEGRATION__IN_PROCESS_GRAPH_HPP_
