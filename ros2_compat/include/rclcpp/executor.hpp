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
#ifndef RCLCPP__EXECUTOR_HPP_
#define RCLCPP__EXECUTOR_HPP_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/context.hpp"
#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/executor_hold.hpp"
#include "rclcpp/executor_options.hpp"
#include "rclcpp/future_return_code.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/timer.hpp"

namespace rclcpp
{

class Node;

class Executor
{
public:
  using SharedPtr = std::shared_ptr<Executor>;

  explicit Executor(const rclcpp::ExecutorOptions & options = rclcpp::ExecutorOptions());
  virtual ~Executor();

  Executor(const Executor &) = delete;
  Executor & operator=(const Executor &) = delete;

  virtual void spin() = 0;

  virtual void add_callback_group(
    rclcpp::CallbackGroup::SharedPtr group_ptr,
    rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  virtual void remove_callback_group(
    rclcpp::CallbackGroup::SharedPtr group_ptr, bool notify = true);
  virtual void add_node(
    rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  virtual void add_node(std::shared_ptr<rclcpp::Node> node_ptr, bool notify = true);
  virtual void remove_node(
    rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  virtual void remove_node(std::shared_ptr<rclcpp::Node> node_ptr, bool notify = true);

  virtual std::vector<rclcpp::CallbackGroup::WeakPtr> get_all_callback_groups();
  virtual std::vector<rclcpp::CallbackGroup::WeakPtr> get_manually_added_callback_groups();
  virtual std::vector<rclcpp::CallbackGroup::WeakPtr>
  get_automatically_added_callback_groups_from_nodes();

  void spin_once(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  virtual void spin_some(std::chrono::nanoseconds max_duration = std::chrono::nanoseconds(0));
  virtual void spin_all(std::chrono::nanoseconds max_duration);

  template <typename FutureT, typename TimeRepT = int64_t, typename TimeT = std::milli>
  FutureReturnCode spin_until_future_complete(
    const FutureT & future,
    std::chrono::duration<TimeRepT, TimeT> timeout = std::chrono::duration<TimeRepT, TimeT>(-1))
  {
    const auto timeout_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    const auto end = std::chrono::steady_clock::now() + timeout_ns;
    if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      return FutureReturnCode::SUCCESS;
    }
    if (spinning_.exchange(true)) {
      throw std::runtime_error("spin_until_future_complete() called while already spinning");
    }
    struct Reset
    {
      std::atomic_bool & flag;
      ~Reset() { flag.store(false); }
    } reset{spinning_};
    SpinScope scope(*hold_);
    while (context_->is_valid() && spinning_.load()) {
      // As rclcpp: the wait lasts until work arrives or the time is up, so a future that
      // another executor fulfils is seen only when this one wakes.
      auto wait = std::chrono::nanoseconds(-1);
      if (timeout_ns >= std::chrono::nanoseconds::zero()) {
        wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
          end - std::chrono::steady_clock::now());
        if (wait < std::chrono::nanoseconds::zero()) {
          wait = std::chrono::nanoseconds::zero();
        }
      }
      run_one(wait);
      if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        return FutureReturnCode::SUCCESS;
      }
      if (
        timeout_ns >= std::chrono::nanoseconds::zero() && std::chrono::steady_clock::now() >= end) {
        return FutureReturnCode::TIMEOUT;
      }
    }
    return FutureReturnCode::INTERRUPTED;
  }

  void cancel();

protected:
  /// Wait up to timeout (negative: no limit) for one unit of work and run it.
  bool run_one(std::chrono::nanoseconds timeout, bool yield_before_execute = false);
  // spin() of the single-threaded executors: one ready entity at a time until cancel or shutdown.
  void spin_on_this_thread();

  /// Counts a spin call while it runs, for the checks of detail::HeldByExecutor.
  class SpinScope
  {
  public:
    explicit SpinScope(detail::ExecutorHold & hold) : hold_(hold) { ++hold_.spins; }
    ~SpinScope() { --hold_.spins; }
    SpinScope(const SpinScope &) = delete;
    SpinScope & operator=(const SpinScope &) = delete;

  private:
    detail::ExecutorHold & hold_;
  };

  rclcpp::Context::SharedPtr context_;
  std::atomic_bool spinning_{false};
  std::shared_ptr<detail::ExecutorHold> hold_;

private:
  struct Work
  {
    std::function<void()> fn;
    std::shared_ptr<detail::Waitable> keep_alive;
    rclcpp::TimerBase::SharedPtr timer;
    rclcpp::CallbackGroup::WeakPtr group;
  };
  struct Entry
  {
    std::weak_ptr<detail::Waitable> waitable;
    detail::Waitable * key;  // its entry in entry_ids_
    rclcpp::CallbackGroup::WeakPtr group;
    detail::DdsEntity condition;
  };
  struct TimerEntry
  {
    std::weak_ptr<rclcpp::TimerBase> timer;
    rclcpp::CallbackGroup::WeakPtr group;
  };

  struct ManualGroup
  {
    rclcpp::CallbackGroup::WeakPtr group;
    std::string node_name;
    // Entities the node adds to the group later are followed as for an added node.
    rclcpp::node_interfaces::NodeBaseInterface::WeakPtr node;
  };
  // One change callback per node for all the groups of it added by hand (rclcpp waits on the
  // node's one guard condition): with one per group, a node with 1000 groups ran 1000 scans.
  struct GroupNodeNotify
  {
    rclcpp::node_interfaces::NodeBaseInterface::WeakPtr node;
    uint64_t notify_id;
    size_t groups;
  };

  void wake();
  void on_node_changed();
  void forget_manual_group_locked(ManualGroup & manual);
  std::vector<rclcpp::CallbackGroup::SharedPtr> automatic_groups_locked();
  bool served_groups_changed_locked();
  void release_group_locked(const rclcpp::CallbackGroup::SharedPtr & group);
  void ensure_waitset_locked();
  void rebuild_locked();
  void collect_timers_locked(int64_t now_ns);
  int64_t next_timer_deadline_locked();

  std::mutex mutex_;
  std::condition_variable cv_;
  bool waiting_ = false;
  bool dirty_ = true;
  detail::DdsEntity waitset_ = 0;
  detail::DdsEntity guard_ = 0;
  std::vector<rclcpp::node_interfaces::NodeBaseInterface::WeakPtr> nodes_;
  std::map<rclcpp::node_interfaces::NodeBaseInterface *, uint64_t> notify_ids_;
  std::map<rclcpp::node_interfaces::NodeBaseInterface *, GroupNodeNotify> group_node_notify_;
  std::vector<ManualGroup> manual_groups_;
  // The groups the last rebuild took in; a group a node gains later waits for the next one.
  std::vector<rclcpp::CallbackGroup::WeakPtr> served_groups_;
  // The earliest timer deadline the running wait was set for.
  int64_t wait_timer_deadline_ = INT64_MAX;
  std::map<uint64_t, Entry> entries_;
  std::map<detail::Waitable *, uint64_t> entry_ids_;
  uint64_t next_entry_id_ = 1;
  std::vector<TimerEntry> timers_;
  std::list<Work> queue_;
  std::shared_ptr<std::function<void()>> shutdown_hook_;
};

namespace executors
{

class SingleThreadedExecutor : public rclcpp::Executor
{
public:
  using SharedPtr = std::shared_ptr<SingleThreadedExecutor>;
  explicit SingleThreadedExecutor(
    const rclcpp::ExecutorOptions & options = rclcpp::ExecutorOptions());
  void spin() override;
};

/// Serves the same entities as SingleThreadedExecutor; rclcpp's keeps its wait set between
/// waits, which here every executor does.
class StaticSingleThreadedExecutor : public rclcpp::Executor
{
public:
  using SharedPtr = std::shared_ptr<StaticSingleThreadedExecutor>;
  explicit StaticSingleThreadedExecutor(
    const rclcpp::ExecutorOptions & options = rclcpp::ExecutorOptions());
  void spin() override;
  void remove_callback_group(
    rclcpp::CallbackGroup::SharedPtr group_ptr, bool notify = true) override;
};

class MultiThreadedExecutor : public rclcpp::Executor
{
public:
  using SharedPtr = std::shared_ptr<MultiThreadedExecutor>;
  explicit MultiThreadedExecutor(
    const rclcpp::ExecutorOptions & options = rclcpp::ExecutorOptions(),
    size_t number_of_threads = 0, bool yield_before_execute = false,
    std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  void spin() override;
  size_t get_number_of_threads();

private:
  size_t number_of_threads_;
  bool yield_before_execute_;
  std::chrono::nanoseconds next_exec_timeout_;
};

}  // namespace executors

void spin(rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin(std::shared_ptr<rclcpp::Node> node_ptr);
void spin_some(rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin_some(std::shared_ptr<rclcpp::Node> node_ptr);

template <typename FutureT, typename TimeRepT = int64_t, typename TimeT = std::milli>
FutureReturnCode spin_until_future_complete(
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, const FutureT & future,
  std::chrono::duration<TimeRepT, TimeT> timeout = std::chrono::duration<TimeRepT, TimeT>(-1))
{
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr);
  return executor.spin_until_future_complete(future, timeout);
}

template <
  typename NodeT, typename FutureT, typename TimeRepT = int64_t, typename TimeT = std::milli>
FutureReturnCode spin_until_future_complete(
  std::shared_ptr<NodeT> node_ptr, const FutureT & future,
  std::chrono::duration<TimeRepT, TimeT> timeout = std::chrono::duration<TimeRepT, TimeT>(-1))
{
  return rclcpp::spin_until_future_complete(node_ptr->get_node_base_interface(), future, timeout);
}

}  // namespace rclcpp

#endif  // RCLCPP__EXECUTOR_HPP_
