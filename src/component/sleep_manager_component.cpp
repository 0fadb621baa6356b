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

// The manager as a component of a container. The container's load service builds it and returns;
// the start-up that the executable runs before it spins (presence probes, the "wait_reboot_done"
// pause, the services) runs in a one-shot timer once the container spins the node.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "rclcpp/rclcpp.hpp"
#include "rclcpp_components/register_node_macro.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "sleep_manager/sleep_manager.hpp"
#include "sleep_manager/sleep_state_machine.hpp"

namespace sleep_manage
{

namespace
{

// A request waits inside its callback for its clients' answers, which other executor threads
// deliver: with one thread that is a deadlock. Two overlapping requests and the re-sync timer
// each hold a thread too, so four are what never waits out a time limit (the executable has 8).
constexpr int kLeastThreads = 2;
constexpr int kWantedThreads = 4;
// How long the start-up waits for the container's other threads to take the probes: long, since
// on a loaded machine a free thread can take seconds to wake; once one has come, a little more.
constexpr std::chrono::seconds kThreadProbeWait{30};
constexpr std::chrono::seconds kThreadProbeSettle{2};

// The state machine is one per manager and the manager one per process (its services keep the
// name "sleep_manager", whatever the node is called).
std::mutex g_slot_mutex;
bool g_slot_taken = false;

class ProcessSlot
{
public:
  ProcessSlot()
  {
    std::lock_guard<std::mutex> lock(g_slot_mutex);
    if (g_slot_taken) {
      throw std::runtime_error(
        "a sleep manager is loaded in this process already; a process holds one (its state "
        "machine and its \"sleep_manager\" services are one per process): unload it first or "
        "load this one into a container of its own");
    }
    g_slot_taken = true;
  }
  ProcessSlot(const ProcessSlot &) = delete;
  ProcessSlot & operator=(const ProcessSlot &) = delete;
  ~ProcessSlot()
  {
    std::lock_guard<std::mutex> lock(g_slot_mutex);
    g_slot_taken = false;
  }
};

// A machine of the component's own instead of the process-wide one: a container outlives its
// components, and a manager loaded after an unload must not find the callbacks of the old one.
class ComponentStateMachine : public SleepStateMachine
{
public:
  ComponentStateMachine() = default;
};

// A base listed before SleepManager, so that the machine is built before the node and destroyed
// after it.
struct MachineHolder
{
  ComponentStateMachine machine;
};

// Lets the destructor wait for the callbacks that run the manager's code: the container takes the
// node out of its executor before it drops it, but a callback already running goes on.
class Gate
{
public:
  bool Enter()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
      return false;
    }
    ++running_;
    return true;
  }

  void Leave()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_.notify_all();
  }

  void CloseAndWait()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [this] { return running_ == 0; });
  }

private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  bool closed_ = false;
};

class Passage
{
public:
  explicit Passage(Gate & gate) : gate_(gate), entered_(gate.Enter()) {}
  Passage(const Passage &) = delete;
  Passage & operator=(const Passage &) = delete;
  ~Passage()
  {
    if (entered_) {
      gate_.Leave();
    }
  }
  bool entered() const { return entered_; }

private:
  Gate & gate_;
  bool entered_;
};

// Timers that each hold an executor thread until all have one or the wait is over: how many of
// them ran at once tells how many threads the executor has besides the caller's.
struct ThreadProbe
{
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool over = false;
};

// The node: a manager with a machine of its own, started by a one-shot timer.
class ComponentManagerNode : private ProcessSlot, private MachineHolder, public SleepManager
{
public:
  explicit ComponentManagerNode(const rclcpp::NodeOptions & options)
  : SleepManager("sleep_manager", &machine, options), gate_(std::make_shared<Gate>())
  {
    RegisterGatedCallbacks();
    // Humble's executor takes in a callback group made while it spins only when it happens to
    // wake: every group the start-up uses before Init is made here, before the node joins it.
    startup_group_ = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, true);
    for (int i = 1; i < kWantedThreads; ++i) {
      probe_groups_.push_back(
        create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive, true));
    }
    std::shared_ptr<Gate> gate = gate_;
    startup_timer_ = create_wall_timer(
      std::chrono::nanoseconds(0),
      [this, gate] {
        Passage passage(*gate);
        if (passage.entered()) {
          StartUp();
        }
      },
      startup_group_);
    RCLCPP_INFO(get_logger(), "loaded as a component: starts up once its container spins it");
  }

  ~ComponentManagerNode() override { Release(); }

  /** @brief Waits for a start-up or sequence still running and for the client operations, then
   * lets go of the clients' hold on this node, so that it can be destroyed. */
  void Release()
  {
    startup_timer_->cancel();
    gate_->CloseAndWait();
    WaitForClientOperations();
    StopClientAnswers();
    ReleaseClients();
  }

private:
  // Registered before Init registers its own, which the machine then ignores (the first wins).
  void RegisterGatedCallbacks()
  {
    using Callback = CallbackReturn (SleepManager::*)(const rcl_lifecycle_state_s &);
    const auto gated = [this](Callback callback) {
      std::shared_ptr<Gate> gate = gate_;
      return [this, gate, callback](const rcl_lifecycle_state_s & state) {
        Passage passage(*gate);
        return passage.entered() ? (this->*callback)(state) : CallbackReturn::FAILURE;
      };
    };
    machine.RegisterCallback(kTransitionAwake, gated(&SleepManager::AwakeCallBack));
    machine.RegisterCallback(kTransitionSleep, gated(&SleepManager::SleepCallBack));
    machine.RegisterCallback(kTransitionSyncFailed, gated(&SleepManager::ErrFailedCallBack));
  }

  void StartUp()
  {
    startup_timer_->cancel();
    const int threads = CountExecutorThreads();
    if (threads < kLeastThreads) {
      RCLCPP_ERROR(
        get_logger(),
        "cannot start: its executor runs one callback at a time, and a sequence would hold it "
        "to the end, so no other request could stop it and the retry timer could not fire; it "
        "serves nothing: load it into component_container_mt or component_container_isolated "
        "--use_multi_threaded_executor (%d threads or more)",
        kWantedThreads);
      return;
    }
    if (threads < kWantedThreads) {
      RCLCPP_WARN(
        get_logger(),
        "its executor has %d threads; with fewer than %d, overlapping requests and the retry "
        "timer wait for one another (component_container_mt --ros-args -p thread_num:=%d)",
        threads, kWantedThreads, kWantedThreads * 2);
    }
    try {
      Init();
    } catch (const std::exception & e) {
      // The container must go on serving its other components: no exception leaves the timer.
      Disarm();
      RCLCPP_ERROR(
        get_logger(), "cannot start: %s; it serves nothing: unload it, fix this and load it again",
        e.what());
      return;
    }
    if (!rclcpp::ok()) {
      return;
    }
    // Init made the groups of the services and the clients while the executor spins: a timer
    // in a group it knows wakes it, and its next wait takes them in.
    wake_timer_ = create_wall_timer(
      std::chrono::nanoseconds(0), [](rclcpp::TimerBase & timer) { timer.cancel(); },
      startup_group_);
    RCLCPP_INFO(
      get_logger(), "ready: serving %s/get_state, %s/change_state and %s/get_available_transitions",
      node_name.c_str(), node_name.c_str(), node_name.c_str());
  }

  // Up to kWantedThreads: the caller's thread and the probes that ran beside it.
  int CountExecutorThreads()
  {
    auto probe = std::make_shared<ThreadProbe>();
    std::vector<rclcpp::TimerBase::SharedPtr> timers;
    const auto until = std::chrono::steady_clock::now() + kThreadProbeWait;
    for (const auto & group : probe_groups_) {
      timers.push_back(create_wall_timer(
        std::chrono::nanoseconds(0),
        [probe, until](rclcpp::TimerBase & timer) {
          timer.cancel();
          std::unique_lock<std::mutex> lock(probe->mutex);
          if (probe->over) {
            return;
          }
          ++probe->arrived;
          probe->changed.notify_all();
          probe->changed.wait_until(lock, until, [&probe] { return probe->over; });
        },
        group));
    }
    int arrived = 0;
    {
      std::unique_lock<std::mutex> lock(probe->mutex);
      const auto all = [&probe] { return probe->arrived == kWantedThreads - 1; };
      if (probe->changed.wait_until(lock, until, [&probe] { return probe->arrived > 0; })) {
        probe->changed.wait_until(
          lock, std::min(until, std::chrono::steady_clock::now() + kThreadProbeSettle), all);
      }
      probe->over = true;
      arrived = probe->arrived;
      probe->changed.notify_all();
    }
    for (const auto & timer : timers) {
      timer->cancel();
    }
    return arrived + 1;
  }

  // What a failed start-up left behind must not answer requests as if it had worked.
  void Disarm()
  {
    get_state_service.reset();
    change_state_service.reset();
    get_available_transitions_service.reset();
    StopRetries();
  }

  std::shared_ptr<Gate> gate_;
  rclcpp::CallbackGroup::SharedPtr startup_group_;
  std::vector<rclcpp::CallbackGroup::SharedPtr> probe_groups_;
  rclcpp::TimerBase::SharedPtr startup_timer_;
  rclcpp::TimerBase::SharedPtr wake_timer_;
};

}  // namespace

/// What the container loads: it holds the manager's node, which its clients hold too, and lets
/// the clients go when the container lets go of it.
class SleepManagerComponent
{
public:
  /** @brief Builds the manager's node with the container's options. */
  explicit SleepManagerComponent(const rclcpp::NodeOptions & options)
  : node_(std::make_shared<ComponentManagerNode>(options))
  {
  }

  SleepManagerComponent(const SleepManagerComponent &) = delete;
  SleepManagerComponent & operator=(const SleepManagerComponent &) = delete;

  /** @brief Called by the container's unload: waits for what runs, then frees the node. */
  ~SleepManagerComponent()
  {
    node_->Release();
    KeepCallbackGroups();
  }

  /** @brief The manager's node, for the container's executor. */
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr get_node_base_interface() const
  {
    return node_->get_node_base_interface();
  }

private:
  // rclcpp Humble's executor, when it drops a node, goes on waiting on the guard conditions of
  // all of the node's callback groups but the last one it removed, and aborts once one of them
  // is destroyed: the groups outlive the node, for the rest of the process.
  void KeepCallbackGroups()
  {
    static std::mutex mutex;
    static auto * kept = new std::vector<rclcpp::CallbackGroup::SharedPtr>();
    std::lock_guard<std::mutex> lock(mutex);
    node_->get_node_base_interface()->for_each_callback_group(
      [](const rclcpp::CallbackGroup::SharedPtr & group) { kept->push_back(group); });
  }

  std::shared_ptr<ComponentManagerNode> node_;
};

}  // namespace sleep_manage

RCLCPP_COMPONENTS_REGISTER_NODE(sleep_manage::SleepManagerComponent)
