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
#include "rclcpp/executor.hpp"

#include <dds/dds.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/logging.hpp"
#include "rclcpp/node.hpp"

namespace rclcpp
{

namespace
{
// Timer deadlines are compared with this value, so the steady clock is used: a change of the wall
// clock neither delays nor fires a timer.
int64_t steady_now_ns()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
           std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

// Builds the text that check_release() prints. An empty node name, as for a group added without a
// node, leaves out the "of node" part.
std::string describe_group(const rclcpp::CallbackGroup & group, const std::string & node_name)
{
  std::string text = group.type() == CallbackGroupType::Reentrant
                       ? "reentrant callback group"
                       : "mutually exclusive callback group";
  if (!node_name.empty()) {
    text += " of node '" + node_name + "'";
  }
  return text;
}
}  // namespace

namespace detail
{

// Stops the process when something a spinning executor still waits on is let go. It stays silent
// if nothing holds the object, if the holder's spin count is 0, or if its context is gone or no
// longer valid.
void HeldByExecutor::check_release() noexcept
{
  // Both are copied out under mutex_, so the checks and the abort below run without it. The shared
  // pointer also keeps the hold alive while its counters are read.
  std::shared_ptr<ExecutorHold> by;
  std::string what;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    by = by_.lock();
    if (!by) {
      return;
    }
    what = what_;
  }
  if (by->spins.load() == 0) {
    return;
  }
  auto context = by->context.lock();
  if (!context || !context->is_valid()) {
    return;
  }
  std::fprintf(
    stderr,
    "[FATAL] [rclcpp]: %s destroyed while a spinning executor waits on it; stop the executor "
    "(or remove the node) before destroying what it spins\n",
    what.c_str());
  // abort() need not flush stdio streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

Executor::Executor(const rclcpp::ExecutorOptions & options)
: context_(options.context ? options.context : contexts::get_global_default_context())
, hold_(std::make_shared<detail::ExecutorHold>())
{
  // check_release() reads the context through the hold, so that teardown after a shutdown does not
  // abort.
  hold_->context = context_;
  shutdown_hook_ = std::make_shared<std::function<void()>>([this]() { wake(); });
  // The context keeps the lambda but only a weak pointer to the hook. Once the destructor has
  // reset shutdown_hook_, the lambda finds nothing to lock and does not reach the executor.
  std::weak_ptr<std::function<void()>> weak_hook = shutdown_hook_;
  context_->on_shutdown([weak_hook]() {
    if (auto hook = weak_hook.lock()) {
      (*hook)();
    }
  });
}

// Undoes what ties nodes to this executor. The notify callbacks capture this, so they are removed
// while the executor still exists, and each living node is marked free for another executor.
Executor::~Executor()
{
  std::lock_guard<std::mutex> lock(mutex_);
  shutdown_hook_.reset();
  for (auto & manual : manual_groups_) {
    forget_manual_group_locked(manual);
  }
  for (auto & weak : nodes_) {
    if (auto node = weak.lock()) {
      auto it = notify_ids_.find(node.get());
      if (it != notify_ids_.end()) {
        node->remove_notify_callback(it->second);
      }
      node->get_associated_with_executor_atomic().store(false);
    }
  }
  if (waitset_ > 0) {
    dds_delete(waitset_);
  }
  if (guard_ > 0) {
    dds_delete(guard_);
  }
}

// Interrupts both kinds of waiting in run_one(): the guard condition ends the one wait on the DDS
// wait set, and cv_ releases the threads queued behind it. dirty_ makes the next wait rebuild its
// set.
void Executor::wake()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ = true;
    // The guard condition is made at the first wait. Before that there is no wait to interrupt,
    // and dirty_ alone is enough.
    if (guard_ > 0) {
      dds_set_guardcondition(guard_, true);
    }
  }
  cv_.notify_all();
}

void Executor::add_callback_group(
  rclcpp::CallbackGroup::SharedPtr group_ptr,
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify)
{
  // The exchange tests and claims in one step, so of two executors adding the same group at once
  // exactly one gets it and the other throws.
  if (group_ptr->get_associated_with_executor_atomic().exchange(true)) {
    throw std::runtime_error("Callback group has already been added to an executor.");
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // As rclcpp's wait on the node's notify guard condition: a client or timer made in the group
    // later is served, and wakes a running wait.
    if (node_ptr) {
      // Groups of one node share one notify callback, counted in groups. This reference hides the
      // bool parameter of the same name until the block ends. The map key is a raw address, hence
      // the check below that the entry still belongs to this very node.
      auto & notify = group_node_notify_[node_ptr.get()];
      if (notify.node.lock() != node_ptr) {
        // A new node, or one made where a destroyed one was.
        notify = GroupNodeNotify{
          node_ptr, node_ptr->add_notify_callback([this]() { on_node_changed(); }), 0};
      }
      // A fresh entry starts at 0, so the first group makes it 1 and a second makes it 2.
      // forget_manual_group_locked() counts back down.
      ++notify.groups;
    }
    // The name is stored as text because the node is held weakly and may be gone when a rebuild
    // describes the group.
    manual_groups_.push_back(ManualGroup{
      group_ptr, node_ptr ? node_ptr->get_fully_qualified_name() : std::string(), node_ptr});
  }
  if (notify) {
    wake();
  } else {
    // Without notify a running wait is left alone; the group is taken in by the rebuild before the
    // next wait.
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ = true;
  }
}

void Executor::remove_callback_group(rclcpp::CallbackGroup::SharedPtr group_ptr, bool notify)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    manual_groups_.erase(
      std::remove_if(
        manual_groups_.begin(), manual_groups_.end(),
        [&](ManualGroup & manual) {
          // An entry whose group has expired locks to null, does not match, and stays until
          // rebuild_locked() prunes it.
          if (manual.group.lock() != group_ptr) {
            return false;
          }
          // A side effect in the predicate is sound here because std::remove_if applies it exactly
          // once to each element, so the node's group count drops once.
          forget_manual_group_locked(manual);
          return true;
        }),
      manual_groups_.end());
    group_ptr->get_associated_with_executor_atomic().store(false);
    // Ends the hold at once, so the group may be destroyed before the next rebuild takes its
    // conditions out of the wait set.
    release_group_locked(group_ptr);
    dirty_ = true;
  }
  if (notify) {
    wake();
  }
}

void Executor::add_node(rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify)
{
  if (node_ptr->get_associated_with_executor_atomic().exchange(true)) {
    throw std::runtime_error("Node has already been added to an executor.");
  }
  // Registered before mutex_ is taken. The id is kept in notify_ids_, since it is needed to remove
  // the callback later.
  const uint64_t id = node_ptr->add_notify_callback([this]() { on_node_changed(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_.push_back(node_ptr);
    notify_ids_[node_ptr.get()] = id;
    dirty_ = true;
  }
  if (notify) {
    wake();
  }
}

void Executor::add_node(std::shared_ptr<rclcpp::Node> node_ptr, bool notify)
{
  add_node(node_ptr->get_node_base_interface(), notify);
}

void Executor::remove_node(
  rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = notify_ids_.find(node_ptr.get());
    if (it == notify_ids_.end()) {
      // Thrown before anything is changed, so a failed removal leaves both the node and the
      // executor as they were.
      throw std::runtime_error("Node needs to be associated with this executor.");
    }
    node_ptr->remove_notify_callback(it->second);
    notify_ids_.erase(it);
    nodes_.erase(
      std::remove_if(
        nodes_.begin(), nodes_.end(), [&](const auto & weak) { return weak.lock() == node_ptr; }),
      nodes_.end());
    node_ptr->get_associated_with_executor_atomic().store(false);
    // Only groups that came in with the node are released. Those added through
    // add_callback_group() stay with the executor until they are removed themselves.
    node_ptr->for_each_callback_group([this](rclcpp::CallbackGroup::SharedPtr group) {
      if (group->automatically_add_to_executor_with_node()) {
        release_group_locked(group);
      }
    });
    dirty_ = true;
  }
  if (notify) {
    wake();
  }
}

void Executor::remove_node(std::shared_ptr<rclcpp::Node> node_ptr, bool notify)
{
  remove_node(node_ptr->get_node_base_interface(), notify);
}

// Drops one group's share in its node's notify callback. With two groups of a node added, the
// first call takes the count from 2 to 1 and the second to 0, which removes the callback. The
// caller holds mutex_.
void Executor::forget_manual_group_locked(ManualGroup & manual)
{
  auto node = manual.node.lock();
  // Clearing the link makes a second call for the same entry harmless: it finds no node and counts
  // nothing down.
  manual.node.reset();
  if (!node) {
    // Its callbacks went with it; only the entry of a node no group holds any more is left.
    for (auto it = group_node_notify_.begin(); it != group_node_notify_.end();) {
      it = it->second.node.expired() ? group_node_notify_.erase(it) : std::next(it);
    }
    return;
  }
  auto it = group_node_notify_.find(node.get());
  // The address may now belong to a different node than the one counted, so identity is checked as
  // well as the key.
  if (it == group_node_notify_.end() || it->second.node.lock() != node) {
    return;
  }
  if (--it->second.groups == 0) {
    node->remove_notify_callback(it->second.notify_id);
    group_node_notify_.erase(it);
  }
}

// Returns strong pointers, so the groups stay alive while the caller uses the list. Nodes that
// have expired are passed over; the caller holds mutex_.
std::vector<rclcpp::CallbackGroup::SharedPtr> Executor::automatic_groups_locked()
{
  std::vector<rclcpp::CallbackGroup::SharedPtr> groups;
  for (auto & weak : nodes_) {
    if (auto node = weak.lock()) {
      node->for_each_callback_group([&groups](rclcpp::CallbackGroup::SharedPtr group) {
        if (group->automatically_add_to_executor_with_node()) {
          groups.push_back(group);
        }
      });
    }
  }
  return groups;
}

// Both getters lock mutex_ themselves and it is not recursive, so this must not be called with it
// held. Manually added groups come first.
std::vector<rclcpp::CallbackGroup::WeakPtr> Executor::get_all_callback_groups()
{
  auto groups = get_manually_added_callback_groups();
  auto automatic = get_automatically_added_callback_groups_from_nodes();
  groups.insert(groups.end(), automatic.begin(), automatic.end());
  return groups;
}

std::vector<rclcpp::CallbackGroup::WeakPtr> Executor::get_manually_added_callback_groups()
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<rclcpp::CallbackGroup::WeakPtr> groups;
  for (auto & manual : manual_groups_) {
    groups.push_back(manual.group);
  }
  return groups;
}

std::vector<rclcpp::CallbackGroup::WeakPtr>
Executor::get_automatically_added_callback_groups_from_nodes()
{
  std::lock_guard<std::mutex> lock(mutex_);
  auto shared = automatic_groups_locked();
  return std::vector<rclcpp::CallbackGroup::WeakPtr>(shared.begin(), shared.end());
}

// Runs from a node's notify callback and locks mutex_, so it must not be triggered by a thread
// that already holds it. The change is always recorded in dirty_, even when the running wait is
// not interrupted.
void Executor::on_node_changed()
{
  std::lock_guard<std::mutex> lock(mutex_);
  dirty_ = true;
  // As in rclcpp, only a change to what the running wait covers interrupts it: a new entity in
  // a group already served, or a timer that moved. A new group is taken in when a wait starts
  // for another reason.
  if (waiting_ && guard_ > 0 && served_groups_changed_locked()) {
    dds_set_guardcondition(guard_, true);
  }
}

// Compares what the served groups contain now with what the last rebuild attached. New waitables,
// new timers and a changed next deadline count; a waitable that has left does not, since it needs
// no earlier wake-up.
bool Executor::served_groups_changed_locked()
{
  std::vector<std::shared_ptr<detail::Waitable>> waitables;
  std::vector<rclcpp::TimerBase::SharedPtr> timers;
  for (auto & weak : served_groups_) {
    if (auto group = weak.lock()) {
      group->collect(waitables, timers);
    }
  }
  for (auto & waitable : waitables) {
    auto it = entry_ids_.find(waitable.get());
    // The address alone is not proof: a new waitable may sit where a destroyed one was, so the
    // entry's weak pointer must lead to the same object.
    if (it == entry_ids_.end() || entries_.at(it->second).waitable.lock() != waitable) {
      return true;
    }
  }
  for (auto & timer : timers) {
    const bool known = std::any_of(timers_.begin(), timers_.end(), [&timer](const TimerEntry & e) {
      return e.timer.lock() == timer;
    });
    if (!known) {
      return true;
    }
  }
  // If the wait was set for a timer due in 5 s and that timer now is due in 1 s, the values differ
  // and the wait must be cut short.
  return next_timer_deadline_locked() != wait_timer_deadline_;
}

// Ends this executor's hold on a group and on the waitables in it. A group held by another
// executor, or by none, is left untouched.
void Executor::release_group_locked(const rclcpp::CallbackGroup::SharedPtr & group)
{
  if (!group->held_by_executor().is_held_by(hold_.get())) {
    return;
  }
  group->held_by_executor().release(hold_.get());
  std::vector<std::shared_ptr<detail::Waitable>> waitables;
  std::vector<rclcpp::TimerBase::SharedPtr> timers;
  group->collect(waitables, timers);
  for (auto & waitable : waitables) {
    waitable->held_by_executor().release(hold_.get());
  }
}

void Executor::cancel()
{
  // Cleared before wake(): a woken thread must already see false, or it would go back to waiting.
  spinning_.store(false);
  wake();
}

// Runs at most one unit of work. The exchange keeps a second spin, from another thread or from
// inside a callback, from running on the same executor.
void Executor::spin_once(std::chrono::nanoseconds timeout)
{
  if (spinning_.exchange(true)) {
    throw std::runtime_error("spin_once() called while already spinning");
  }
  {
    SpinScope scope(*hold_);
    run_one(timeout);
  }
  spinning_.store(false);
}

// Runs ready work until a non-blocking run_one() finds none. A max_duration of zero or less sets
// no time limit here.
void Executor::spin_some(std::chrono::nanoseconds max_duration)
{
  if (spinning_.exchange(true)) {
    throw std::runtime_error("spin_some() called while already spinning");
  }
  SpinScope scope(*hold_);
  const auto start = std::chrono::steady_clock::now();
  while (spinning_.load() && context_->is_valid()) {
    // The limit is tested between units and does not cut a callback short. With 10 ms and
    // callbacks of 8 ms, units start at 0 and 8 ms, and the loop ends at 16 ms.
    if (
      max_duration > std::chrono::nanoseconds::zero() &&
      std::chrono::steady_clock::now() - start >= max_duration) {
      break;
    }
    if (!run_one(std::chrono::nanoseconds::zero())) {
      break;
    }
  }
  spinning_.store(false);
}

// The same loop as spin_some(), except that a negative duration is refused. Zero means until
// nothing is ready.
void Executor::spin_all(std::chrono::nanoseconds max_duration)
{
  if (max_duration < std::chrono::nanoseconds::zero()) {
    throw std::invalid_argument("max_duration must be greater than or equal to 0");
  }
  spin_some(max_duration);
}

// Makes the wait set at the first wait and returns early on later calls. The caller holds mutex_.
void Executor::ensure_waitset_locked()
{
  if (waitset_ > 0) {
    return;
  }
  const dds_entity_t participant = context_->get_dds()->participant();
  waitset_ = dds_create_waitset(participant);
  guard_ = dds_create_guardcondition(participant);
  if (waitset_ < 0 || guard_ < 0) {
    throw std::runtime_error(
      std::string("failed to create wait set: ") +
      dds_strretcode(waitset_ < 0 ? waitset_ : guard_));
  }
  // The guard is attached under the value 0, which run_one() skips when it maps triggered values
  // back to entries.
  dds_waitset_attach(waitset_, guard_, static_cast<dds_attach_t>(0));
}

// Brings the wait set in line with the groups now served. Entries that still apply keep their id
// and read condition. It runs under mutex_ in the thread that has set waiting_, so the set does
// not change during another thread's wait.
void Executor::rebuild_locked()
{
  dirty_ = false;
  std::vector<std::pair<rclcpp::CallbackGroup::SharedPtr, std::string>> groups;
  auto prune = [](auto & list, auto expired) {
    list.erase(std::remove_if(list.begin(), list.end(), expired), list.end());
  };
  prune(nodes_, [](const auto & weak) { return weak.expired(); });
  // An expired manual group still counts towards its node's notify callback, so that share is
  // given back before the entry goes.
  prune(manual_groups_, [this](ManualGroup & manual) {
    if (!manual.group.expired()) {
      return false;
    }
    forget_manual_group_locked(manual);
    return true;
  });
  for (auto & weak : nodes_) {
    if (auto node = weak.lock()) {
      const std::string name = node->get_fully_qualified_name();
      node->for_each_callback_group([&groups, &name](rclcpp::CallbackGroup::SharedPtr group) {
        if (group->automatically_add_to_executor_with_node()) {
          groups.emplace_back(group, name);
        }
      });
    }
  }
  for (auto & manual : manual_groups_) {
    if (auto group = manual.group.lock()) {
      groups.emplace_back(group, manual.node_name);
    }
  }

  // Keeps both maps in step. The stored raw key is used because the waitable may be gone; erase
  // returns the next element, so the loops can go on.
  auto forget = [this](std::map<uint64_t, Entry>::iterator it) {
    entry_ids_.erase(it->second.key);
    return entries_.erase(it);
  };
  // Drop waitables that are gone first, so a new one at a reused address is attached anew.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.waitable.expired() ? forget(it) : std::next(it);
  }
  // Groups served until now that this rebuild leaves out are no longer held.
  for (auto & weak : served_groups_) {
    auto group = weak.lock();
    if (group && std::none_of(groups.begin(), groups.end(), [&group](const auto & g) {
          return g.first == group;
        })) {
      release_group_locked(group);
    }
  }
  served_groups_.clear();
  // Waitables found in this pass. What is attached but not in here at the end has left the
  // executor.
  std::map<detail::Waitable *, bool> seen;
  timers_.clear();
  for (auto & [group, node_name] : groups) {
    served_groups_.push_back(group);
    if (!group->held_by_executor().is_held_by(hold_.get())) {
      group->held_by_executor().hold(hold_, describe_group(*group, node_name));
    }
    std::vector<std::shared_ptr<detail::Waitable>> waitables;
    std::vector<rclcpp::TimerBase::SharedPtr> timers;
    group->collect(waitables, timers);
    for (auto & timer : timers) {
      timers_.push_back({timer, group});
    }
    for (auto & waitable : waitables) {
      seen[waitable.get()] = true;
      // Already attached: a second read condition for the same reader would report its data twice.
      if (entry_ids_.count(waitable.get()) != 0) {
        continue;
      }
      const dds_entity_t condition =
        dds_create_readcondition(waitable->get_reader(), DDS_ANY_STATE);
      if (condition < 0) {
        continue;
      }
      // Ids count up and are not handed out again, so a value from an earlier wait cannot lead to
      // a newer entry.
      const uint64_t id = next_entry_id_++;
      dds_waitset_attach(waitset_, condition, static_cast<dds_attach_t>(id));
      entries_[id] = Entry{waitable, waitable.get(), group, condition};
      entry_ids_[waitable.get()] = id;
      waitable->held_by_executor().hold(
        hold_, waitable->describe() + " in a " + describe_group(*group, node_name));
    }
  }
  // Forget waitables whose group left this executor.
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto waitable = it->second.waitable.lock();
    if (!waitable || seen.count(waitable.get()) == 0) {
      if (waitable) {
        waitable->held_by_executor().release(hold_.get());
        // Detached from the wait set before the condition itself is deleted.
        dds_waitset_detach(waitset_, it->second.condition);
        dds_delete(it->second.condition);
      }
      it = forget(it);
    } else {
      ++it;
    }
  }
}

// Gives INT64_MAX when no timer is pending. Timers in flight are left out: they are queued or
// running, and their old deadline would make the wait return at once.
int64_t Executor::next_timer_deadline_locked()
{
  int64_t next = INT64_MAX;
  for (auto & entry : timers_) {
    auto timer = entry.timer.lock();
    if (!timer || timer->in_flight().load()) {
      continue;
    }
    next = std::min(next, timer->next_deadline_ns());
  }
  return next;
}

// Queues each due timer once. in_flight stays set until run_one() has finished the callback, so a
// timer that is slow to run does not pile up in the queue.
void Executor::collect_timers_locked(int64_t now_ns)
{
  for (auto & entry : timers_) {
    auto timer = entry.timer.lock();
    if (!timer || timer->in_flight().load() || timer->next_deadline_ns() > now_ns) {
      continue;
    }
    timer->in_flight().store(true);
    queue_.push_back(Work{nullptr, nullptr, timer, entry.group});
  }
}

// Runs one unit of work and returns true, or returns false on timeout, shutdown, cancel or a
// failed wait. One thread at a time waits on DDS and fills the queue; the others wait on cv_ and
// take work from it. A negative timeout waits without limit, zero only polls.
bool Executor::run_one(std::chrono::nanoseconds timeout, bool yield_before_execute)
{
  const bool forever = timeout < std::chrono::nanoseconds::zero();
  const int64_t deadline = forever ? INT64_MAX : steady_now_ns() + timeout.count();
  std::unique_lock<std::mutex> lock(mutex_);
  while (context_->is_valid() && spinning_.load()) {
    // Run the first queued unit whose callback group is free.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      auto group = it->group.lock();
      if (!group) {
        if (it->timer) {
          // The unit is dropped without running, so the flag is cleared here; otherwise the timer
          // would never be collected again.
          it->timer->in_flight().store(false);
        }
        queue_.erase(it);
        break;  // iterators are invalid; look again
      }
      const bool exclusive = group->type() == CallbackGroupType::MutuallyExclusive;
      // A busy exclusive group is stepped over, not waited for, so later work of other groups can
      // still run.
      if (exclusive && !group->can_be_taken_from().load()) {
        continue;
      }
      Work work = std::move(*it);
      queue_.erase(it);
      if (exclusive) {
        // Claimed before mutex_ is released, so no other thread can start a second unit of this
        // group.
        group->can_be_taken_from().store(false);
      }
      // Callbacks run unlocked, since they may call back into the executor, for example through
      // cancel() or add_node().
      lock.unlock();
      if (yield_before_execute) {
        std::this_thread::yield();
      }
      if (work.timer) {
        // When call() returns false the callback is skipped, but the unit still counts as run.
        if (work.timer->call()) {
          work.timer->execute_callback();
        }
        work.timer->in_flight().store(false);
      } else if (work.fn) {
        work.fn();
      }
      const bool ran_timer = static_cast<bool>(work.timer);
      // Drops the callback and what it captured while mutex_ is free, so their destructors do not
      // run under it. This is why ran_timer is read first.
      work = Work{};
      lock.lock();
      if (exclusive) {
        group->can_be_taken_from().store(true);
      }
      // A freed group or a timer that ran changes what the waiter may run or when it must wake;
      // the end of a reentrant callback changes neither.
      if (guard_ > 0 && (exclusive || ran_timer)) {
        dds_set_guardcondition(guard_, true);
      }
      lock.unlock();
      cv_.notify_all();
      return true;
    }
    const int64_t now = steady_now_ns();
    if (now >= deadline && !forever) {
      // One last look for due timers and data, without blocking.
      if (timeout.count() != 0) {
        return false;
      }
    }
    // Another thread is in the DDS wait. This one sleeps until work is queued, a group is freed or
    // the wait is up for taking over, then checks everything again.
    if (waiting_) {
      if (forever) {
        cv_.wait(lock);
      } else if (now >= deadline) {
        return false;
      } else {
        cv_.wait_for(lock, std::chrono::nanoseconds(deadline - now));
      }
      continue;
    }
    waiting_ = true;
    ensure_waitset_locked();
    if (dirty_) {
      rebuild_locked();
    }
    const int64_t next_timer = next_timer_deadline_locked();
    // Kept so that served_groups_changed_locked() can tell whether a timer moved during this wait.
    wait_timer_deadline_ = next_timer;
    const int64_t wake_at = std::min(deadline, next_timer);
    dds_duration_t relative = DDS_INFINITY;
    if (wake_at != INT64_MAX) {
      // With 10 ms left and a timer due in 3 ms the wait is 3 ms; a timer 2 ms overdue gives 0 and
      // not a negative duration. INT64_MAX means neither limit applies.
      relative = std::max<int64_t>(0, wake_at - now);
    }
    const dds_entity_t waitset = waitset_;
    lock.unlock();

    dds_attach_t triggered[64];
    const dds_return_t n = dds_waitset_wait(waitset, triggered, 64, relative);

    lock.lock();
    std::vector<std::shared_ptr<detail::Waitable>> ready;
    std::vector<rclcpp::CallbackGroup::WeakPtr> ready_groups;
    // The result can exceed the array size, hence the cap at 64. What did not fit is still
    // triggered at the next wait. A negative result skips the loop.
    for (dds_return_t i = 0; i < std::min<dds_return_t>(n, 64); ++i) {
      const uint64_t id = static_cast<uint64_t>(triggered[i]);
      if (id == 0) {
        continue;
      }
      auto it = entries_.find(id);
      if (it == entries_.end()) {
        continue;
      }
      // The strong pointer keeps the waitable alive while work is taken from it without the lock.
      if (auto waitable = it->second.waitable.lock()) {
        ready.push_back(waitable);
        ready_groups.push_back(it->second.group);
      }
    }
    if (guard_ > 0) {
      bool triggered_guard = false;
      // Taking resets the guard, or the next wait would return at once. A wake() that came in
      // since the wait ended is not lost, as dirty_ and spinning_ are looked at again before the
      // next one.
      dds_take_guardcondition(guard_, &triggered_guard);
    }
    // waiting_ is still true, so no other thread takes from these waitables meanwhile and their
    // units enter the queue in the order taken.
    lock.unlock();
    std::vector<std::function<void()>> units;
    std::vector<Work> taken;
    for (size_t i = 0; i < ready.size(); ++i) {
      units.clear();
      ready[i]->take_work(units);
      for (auto & unit : units) {
        taken.push_back(Work{std::move(unit), ready[i], nullptr, ready_groups[i]});
      }
    }
    lock.lock();
    for (auto & work : taken) {
      queue_.push_back(std::move(work));
    }
    // Due timers are queued behind the data just taken.
    collect_timers_locked(steady_now_ns());
    waiting_ = false;
    // Wakes the other threads to run the queued work or to become the next waiter.
    cv_.notify_all();
    if (n < 0) {
      // The participant is gone (context torn down); nothing more will arrive.
      return false;
    }
    if (queue_.empty() && !forever && steady_now_ns() >= deadline) {
      return false;
    }
  }
  return false;
}

// Shared by the single-threaded executors. The result of run_one() is ignored: the loop ends by
// cancel() or by the context becoming invalid.
void Executor::spin_on_this_thread()
{
  if (spinning_.exchange(true)) {
    throw std::runtime_error("spin() called while already spinning");
  }
  {
    SpinScope scope(*hold_);
    while (context_->is_valid() && spinning_.load()) {
      run_one(std::chrono::nanoseconds(-1));
    }
  }
  spinning_.store(false);
}

namespace executors
{

SingleThreadedExecutor::SingleThreadedExecutor(const rclcpp::ExecutorOptions & options)
: Executor(options)
{
}

void SingleThreadedExecutor::spin() { spin_on_this_thread(); }

StaticSingleThreadedExecutor::StaticSingleThreadedExecutor(const rclcpp::ExecutorOptions & options)
: Executor(options)
{
}

void StaticSingleThreadedExecutor::spin() { spin_on_this_thread(); }

void StaticSingleThreadedExecutor::remove_callback_group(
  rclcpp::CallbackGroup::SharedPtr group_ptr, bool notify)
{
  Executor::remove_callback_group(group_ptr, notify);
  // As rclcpp's: the group stays marked as taken, and no other executor accepts it.
  group_ptr->get_associated_with_executor_atomic().store(true);
}

MultiThreadedExecutor::MultiThreadedExecutor(
  const rclcpp::ExecutorOptions & options, size_t number_of_threads, bool yield_before_execute,
  std::chrono::nanoseconds timeout)
: Executor(options)
, number_of_threads_(number_of_threads)
, yield_before_execute_(yield_before_execute)
, next_exec_timeout_(timeout)
{
  if (number_of_threads_ == 0) {
    // hardware_concurrency() may return 0 when the count is unknown; the minimum of 2 covers that
    // and single-core machines.
    number_of_threads_ = std::max(2u, std::thread::hardware_concurrency());
  }
}

size_t MultiThreadedExecutor::get_number_of_threads() { return number_of_threads_; }

void MultiThreadedExecutor::spin()
{
  if (spinning_.exchange(true)) {
    throw std::runtime_error("spin() called while already spinning");
  }
  // Each thread runs this loop. A timeout in run_one() only leads to another round, with the
  // context and spinning_ checked in between.
  auto loop = [this]() {
    while (context_->is_valid() && spinning_.load()) {
      run_one(next_exec_timeout_, yield_before_execute_);
    }
  };
  {
    SpinScope scope(*hold_);
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too: with 4 threads, three are started
    // here.
    for (size_t i = 1; i < number_of_threads_; ++i) {
      threads.emplace_back(loop);
    }
    loop();
    // The threads use this executor, so they are joined before the spin scope ends and spinning_
    // is cleared.
    for (auto & thread : threads) {
      thread.join();
    }
  }
  spinning_.store(false);
}

}  // namespace executors

// Blocks until the default context shuts down. The node must not belong to another executor, or
// add_node() throws; it is free again on return.
void spin(rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr)
{
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr);
  executor.spin();
  executor.remove_node(node_ptr);
}

void spin(std::shared_ptr<rclcpp::Node> node_ptr) { spin(node_ptr->get_node_base_interface()); }

// Runs what is ready now on an executor made for this call, then frees the node.
void spin_some(rclcpp::node_interfaces::NodeBaseInterface::SharedPtr node_ptr)
{
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr);
  executor.spin_some();
  executor.remove_node(node_ptr);
}

void spin_some(std::shared_ptr<rclcpp::Node> node_ptr)
{
  spin_some(node_ptr->get_node_base_interface());
}

}  // namespace rclcpp
