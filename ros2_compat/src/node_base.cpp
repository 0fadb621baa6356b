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
#include <rcutils/error_handling.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/clock.hpp"
#include "rclcpp/detail/names.hpp"
#include "rclcpp/detail/node_core.hpp"
#include "rclcpp/logger.hpp"
#include "rclcpp/logging.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/timer.hpp"
#include "rosout.hpp"  // NOLINT(build/include_subdir): the library's own internals

namespace rclcpp
{

// --- CallbackGroup ----------------------------------------------------------------------------

CallbackGroup::CallbackGroup(
  CallbackGroupType group_type, bool automatically_add_to_executor_with_node)
: type_(group_type), auto_add_(automatically_add_to_executor_with_node)
{
}

CallbackGroupType CallbackGroup::type() const { return type_; }
bool CallbackGroup::automatically_add_to_executor_with_node() const { return auto_add_; }
std::atomic_bool & CallbackGroup::get_associated_with_executor_atomic() { return associated_; }
std::atomic_bool & CallbackGroup::can_be_taken_from() { return can_be_taken_from_; }

// The group holds the waitable weakly, as collect shows by locking each entry, so whoever created
// it must keep it alive. A waitable added twice is stored and collected twice.
void CallbackGroup::add_waitable(const std::shared_ptr<detail::Waitable> & waitable)
{
  std::lock_guard<std::mutex> lock(mutex_);
  waitables_.push_back(waitable);
}

void CallbackGroup::add_timer(const std::shared_ptr<TimerBase> & timer)
{
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.push_back(timer);
}

// Appends to both output vectors without clearing them. The strong pointers handed out keep the
// entities alive while the caller uses them, even if their owners let go meanwhile. Entries whose
// entity is gone are removed here, the one place where the lists shrink.
void CallbackGroup::collect(
  std::vector<std::shared_ptr<detail::Waitable>> & waitables,
  std::vector<std::shared_ptr<TimerBase>> & timers)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Generic in both parameters because the two lists hold different weak pointer types.
  auto keep_live = [](auto & list, auto & out) {
    auto it = list.begin();
    while (it != list.end()) {
      if (auto strong = it->lock()) {
        out.push_back(strong);
        ++it;
      } else {
        // erase returns the element after the removed one, so the iterator must not be advanced
        // again in this branch.
        it = list.erase(it);
      }
    }
  };
  keep_live(waitables_, waitables);
  keep_live(timers_, timers);
}

// --- NodeBaseInterface ------------------------------------------------------------------------

namespace node_interfaces
{

NodeBaseInterface::NodeBaseInterface(
  const std::string & node_name, const std::string & node_namespace,
  rclcpp::Context::SharedPtr context, const detail::Arguments & local_arguments,
  bool use_global_arguments)
: name_(node_name)
, namespace_(node_namespace)
, context_(context)
, local_arguments_(local_arguments)
, use_global_arguments_(use_global_arguments)
{
  // The root namespace already ends in a slash: "/" with "talker" gives "/talker", where plain
  // joining would give "//talker". "/arm" with "talker" gives "/arm/talker".
  fqn_ = namespace_ == "/" ? "/" + name_ : namespace_ + "/" + name_;
  default_group_ = std::make_shared<CallbackGroup>(CallbackGroupType::MutuallyExclusive);
  // groups_ keeps only weak references. The default group lives as long as the node because
  // default_group_ owns it.
  groups_.push_back(default_group_);
  discovery_handle_ = context_->get_dds()->add_node(namespace_, name_);
}

// The handle from add_node pairs this removal with the registration made in the constructor.
// context_ is a shared pointer, so the context is still there at this point.
NodeBaseInterface::~NodeBaseInterface() { context_->get_dds()->remove_node(discovery_handle_); }

const char * NodeBaseInterface::get_name() const { return name_.c_str(); }
const char * NodeBaseInterface::get_namespace() const { return namespace_.c_str(); }
const char * NodeBaseInterface::get_fully_qualified_name() const { return fqn_.c_str(); }
rclcpp::Context::SharedPtr NodeBaseInterface::get_context() { return context_; }

// The caller receives the only lasting owner of the group. If it drops the pointer, the group
// expires and for_each_callback_group removes its entry.
rclcpp::CallbackGroup::SharedPtr NodeBaseInterface::create_callback_group(
  rclcpp::CallbackGroupType group_type, bool automatically_add_to_executor_with_node)
{
  auto group = std::make_shared<CallbackGroup>(group_type, automatically_add_to_executor_with_node);
  {
    // The inner scope releases mutex_ before notify_executors, which locks the same non-recursive
    // mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    groups_.push_back(group);
  }
  notify_executors();
  return group;
}

rclcpp::CallbackGroup::SharedPtr NodeBaseInterface::get_default_callback_group()
{
  return default_group_;
}

// Membership is by object identity, so a group of another node with the same type is not a match.
bool NodeBaseInterface::callback_group_in_node(rclcpp::CallbackGroup::SharedPtr group)
{
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto & weak : groups_) {
    if (weak.lock() == group) {
      return true;
    }
  }
  return false;
}

void NodeBaseInterface::for_each_callback_group(
  const std::function<void(rclcpp::CallbackGroup::SharedPtr)> & func)
{
  // The live groups are copied out under the lock and visited after its release, so func may call
  // back into this node, for example to create a group. A group created during the visit is not
  // seen until the next call.
  std::vector<rclcpp::CallbackGroup::SharedPtr> live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = groups_.begin();
    while (it != groups_.end()) {
      if (auto group = it->lock()) {
        live.push_back(group);
        ++it;
      } else {
        it = groups_.erase(it);
      }
    }
  }
  for (auto & group : live) {
    func(group);
  }
}

std::atomic_bool & NodeBaseInterface::get_associated_with_executor_atomic()
{
  return associated_with_executor_;
}

std::string NodeBaseInterface::resolve_topic_or_service_name(
  const std::string & name, bool is_service, bool only_expand) const
{
  detail::ResolveResult resolved =
    detail::resolve_name(remap_sources(), name, name_, namespace_, is_service, only_expand);
  if (resolved.error) {
    rclcpp::exceptions::throw_from_rcl_error(*resolved.error, "failed to resolve name");
  }
  return resolved.name;
}

std::string NodeBaseInterface::resolve_entity_name(
  const std::string & name, bool is_service, const char * entity) const
{
  return detail::resolve_entity_name(remap_sources(), name, name_, namespace_, is_service, entity);
}

// The result points at this node's own arguments and at the context's global ones, so it must not
// outlive either. A null second pointer means the node opted out of global arguments.
detail::RemapSources NodeBaseInterface::remap_sources() const
{
  return {&local_arguments_, use_global_arguments_ ? &context_->get_global_arguments() : nullptr};
}

int64_t NodeBaseInterface::get_discovery_handle() const { return discovery_handle_; }

void NodeBaseInterface::notify_executors()
{
  // Callbacks run on a copy taken under the lock, so one of them may add or remove callbacks
  // without deadlocking. As a consequence, a callback already copied can still run once after
  // remove_notify_callback has returned.
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto & entry : notify_callbacks_) {
      callbacks.push_back(entry.second);
    }
  }
  for (auto & callback : callbacks) {
    callback();
  }
}

// Ids are handed out in increasing order and not reused after removal, so an old id cannot remove
// a newer callback.
uint64_t NodeBaseInterface::add_notify_callback(std::function<void()> callback)
{
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t id = next_notify_id_++;
  notify_callbacks_.emplace_back(id, std::move(callback));
  return id;
}

// An id that is not registered is ignored, so removing twice does no harm.
void NodeBaseInterface::remove_notify_callback(uint64_t id)
{
  std::lock_guard<std::mutex> lock(mutex_);
  notify_callbacks_.erase(
    std::remove_if(
      notify_callbacks_.begin(), notify_callbacks_.end(),
      [id](const auto & entry) { return entry.first == id; }),
    notify_callbacks_.end());
}

}  // namespace node_interfaces

// --- NodeCore ---------------------------------------------------------------------------------

namespace detail
{

namespace
{

// Yields the form the rest of the node relies on: a leading slash and no trailing one, except for
// the root itself. "" becomes "/", "arm/" becomes "/arm", and the size check keeps "/" from being
// stripped to nothing.
std::string normalize_namespace(std::string ns)
{
  if (ns.empty() || ns[0] != '/') {
    ns = "/" + ns;
  }
  while (ns.size() > 1 && ns.back() == '/') {
    ns.pop_back();
  }
  return ns;
}

// As rcl checks the names it is given, before remapping; the error describes them as rclcpp
// does, so a relative namespace that fails is reported as not absolute.
void validate_node_name_and_namespace(const std::string & name, const std::string & ns)
{
  size_t index = 0;
  if (const char * problem = node_name_problem(name, index)) {
    throw rclcpp::exceptions::InvalidNodeNameError(name.c_str(), problem, index);
  }
  const std::string absolute = ns.empty() ? "/" : ns[0] == '/' ? ns : "/" + ns;
  if (namespace_problem(absolute, index) != nullptr) {
    // Checked a second time on the text as given, so that the problem and its index refer to what
    // the caller wrote and not to the string with the added slash.
    const char * problem = namespace_problem(ns, index);
    throw rclcpp::exceptions::InvalidNamespaceError(ns.c_str(), problem, index);
  }
}

// Expects a normalized namespace, since it drops the first character as the leading slash.
// "/arm/left" with "grip" gives "arm.left.grip"; the root namespace gives just "grip".
std::string logger_name_for(const std::string & ns, const std::string & name)
{
  std::string prefix = ns.size() > 1 ? ns.substr(1) : "";
  std::replace(prefix.begin(), prefix.end(), '/', '.');
  return prefix.empty() ? name : prefix + "." + name;
}

}  // namespace

// Remapping comes first, because the parameter overrides, the logger name and the node base all
// depend on the final name and namespace. The logger set in the initializer list carries the
// unmapped name and is replaced once the final one is known.
NodeCore::NodeCore(
  const std::string & node_name, const std::string & namespace_,
  const rclcpp::NodeOptions & options)
: options_(options), logger_(rclcpp::get_logger(node_name))
{
  auto context = options.context();
  if (!context->is_valid()) {
    throw std::runtime_error(
      "failed to initialize rcl node: the given context is not valid, either rcl_init() "
      "was not called or rcl_shutdown() was called.");
  }
  validate_node_name_and_namespace(node_name, namespace_);
  std::string name = node_name;
  std::string ns = namespace_;
  detail::Arguments local;
  if (!options.arguments().empty()) {
    local = detail::parse_arguments(options.arguments(), detail::ArgumentSource::node_options);
  }
  const detail::Arguments & global = context->get_global_arguments();
  // Every rule lookup below uses the name as given, so a local rule for "talker" still applies
  // after a global rule has renamed the node.
  const std::string original_name = name;
  if (options.use_global_arguments()) {
    ns = global.remapped_namespace(original_name, ns);
    name = global.remapped_node_name(original_name);
  }
  // Local rules run after the global ones and start from their result, so a local namespace rule
  // wins and the global outcome stands where there is none.
  ns = local.remapped_namespace(original_name, ns);
  {
    // A result equal to the original counts as no local rule. Assigning it unconditionally would
    // undo a global rename: with "talker" renamed to "a" globally and no local rule, name must
    // stay "a".
    const std::string local_name = local.remapped_node_name(original_name);
    if (local_name != original_name) {
      name = local_name;
    }
  }
  ns = normalize_namespace(ns);
  const std::string fqn = ns == "/" ? "/" + name : ns + "/" + name;

  // Later sources overwrite earlier ones: global arguments, then the node's local arguments, then
  // the overrides set in the options. A rate of 10, 20 and 30 from these three ends up as 30.
  std::map<std::string, rclcpp::ParameterValue> overrides;
  if (options.use_global_arguments()) {
    overrides = global.parameter_overrides_for(fqn);
  }
  for (auto & item : local.parameter_overrides_for(fqn)) {
    overrides[item.first] = item.second;
  }
  for (auto & parameter : options.parameter_overrides()) {
    overrides[parameter.get_name()] = parameter.get_parameter_value();
  }
  parameters_ = std::make_shared<detail::NodeParameters>(
    overrides, options.allow_undeclared_parameters(),
    options.automatically_declare_parameters_from_overrides());
  logger_ = rclcpp::get_logger(logger_name_for(ns, name));
  clock_ = std::make_shared<rclcpp::Clock>(RCL_ROS_TIME);
  node_base_ = std::make_shared<node_interfaces::NodeBaseInterface>(
    name, ns, context, local, options.use_global_arguments());
  node_graph_ = std::make_shared<node_interfaces::NodeGraphInterface>(context);
  // As rcl and rclcpp: every node writes its log lines to /rosout and its parameter changes to
  // /parameter_events unless told not to.
  if (options.enable_rosout() && global.rosout_logs_enabled.value_or(true)) {
    // Transient local durability lets a late subscriber get up to 1000 retained lines, while the
    // lifespan of 10 seconds keeps it from being handed older ones.
    rosout_pub_ = std::make_shared<RosoutPublisher>(
      node_base_, "/rosout",
      rclcpp::QoS(1000).reliable().transient_local().lifespan(rmw_time_t{10, 0}));
    register_rosout(logger_.get_name(), rosout_pub_);
  }
  if (options.start_parameter_event_publisher()) {
    parameter_events_pub_ =
      std::make_shared<rclcpp::Publisher<rcl_interfaces::msg::ParameterEvent>>(
        node_base_, "/parameter_events", rclcpp::QoS(1000).reliable().durability_volatile());
  }
  // Declared before the parameter service is created, so the parameter already exists when the
  // first request can arrive.
  detail::declare_use_sim_time(*parameters_, logger_);
  if (options.start_parameter_services()) {
    parameter_service_ = std::make_shared<detail::ParameterService>(node_base_, parameters_);
  }
}

// Nothing was registered when rosout is disabled. logger_ is not reassigned after registration, so
// its name is still the one registered.
NodeCore::~NodeCore()
{
  if (rosout_pub_) {
    unregister_rosout(logger_.get_name(), rosout_pub_.get());
  }
}

// A null group selects the node's default group, while a group from another node is rejected
// before anything is stored. Executors are notified last, when the waitable can already be
// collected. kind only fills in the error message.
void NodeCore::add_waitable(
  const std::shared_ptr<rclcpp::detail::Waitable> & waitable,
  rclcpp::CallbackGroup::SharedPtr group, const char * kind)
{
  if (!group) {
    group = node_base_->get_default_callback_group();
  } else if (!node_base_->callback_group_in_node(group)) {
    throw std::runtime_error(std::string("Cannot create ") + kind + ", group not in node.");
  }
  group->add_waitable(waitable);
  node_base_->notify_executors();
}

void NodeCore::add_timer(
  const rclcpp::TimerBase::SharedPtr & timer, rclcpp::CallbackGroup::SharedPtr group)
{
  if (!group) {
    group = node_base_->get_default_callback_group();
  } else if (!node_base_->callback_group_in_node(group)) {
    throw std::runtime_error("Cannot create timer, group not in node.");
  }
  // The timer stores this callback, so a strong pointer would keep the node base alive for as long
  // as the user holds the timer. With the weak one, cancelling or resetting a timer after its node
  // is gone notifies nobody.
  std::weak_ptr<node_interfaces::NodeBaseInterface> weak_base = node_base_;
  timer->set_on_change([weak_base]() {
    if (auto base = weak_base.lock()) {
      base->notify_executors();
    }
  });
  group->add_timer(timer);
  node_base_->notify_executors();
}

}  // namespace detail

// --- Logger, Clock, TimerBase -----------------------------------------------------------------

Logger get_logger(const std::string & name) { return Logger(name); }

// A logger without a name ignores the call. Failure to set the level is not reported to the
// caller; the error state is cleared so it does not linger into a later rcutils call on this
// thread.
void Logger::set_level(Level level)
{
  if (!name_) {
    return;
  }
  RCUTILS_LOGGING_AUTOINIT;
  if (rcutils_logging_set_logger_level(name_->c_str(), static_cast<int>(level)) != RCUTILS_RET_OK) {
    rcutils_reset_error();
  }
}

Clock::Clock(rcl_clock_type_t clock_type) : type_(clock_type) {}

// Every type other than RCL_STEADY_TIME, RCL_ROS_TIME included, reads the system clock. The result
// carries this clock's type, which sleep_until relies on.
Time Clock::now()
{
  if (type_ == RCL_STEADY_TIME) {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return Time(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count(), type_);
  }
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  return Time(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count(), type_);
}

bool Clock::sleep_until(Time until, Context::SharedPtr context)
{
  if (until.get_clock_type() != type_) {
    throw std::runtime_error("until's clock type does not match this clock's type");
  }
  // The deadline is turned into a duration once. If it has already passed, the call returns at
  // once and reports only whether the context is still valid.
  const auto remaining = until - now();
  if (remaining.nanoseconds() <= 0) {
    return context->is_valid();
  }
  return context->sleep_for(std::chrono::nanoseconds(remaining.nanoseconds()));
}

bool Clock::sleep_for(Duration rel_time, Context::SharedPtr context)
{
  return sleep_until(now() + rel_time, context);
}

namespace
{
// Time base of all timer deadlines in this class. It is steady whatever clock the timer was given,
// so adjusting the system time does not move a trigger.
int64_t timer_clock_ns()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
           std::chrono::steady_clock::now().time_since_epoch())
    .count();
}
}  // namespace

// The first trigger is one full period after construction. next_ns_ is computed from period_ns_,
// so period_ns_ must stay declared before it in the class.
TimerBase::TimerBase(
  Clock::SharedPtr clock, std::chrono::nanoseconds period, rclcpp::Context::SharedPtr context)
: clock_(clock)
, period_ns_(period.count())
, context_(context)
, next_ns_(timer_clock_ns() + period_ns_)
{
}

// The deadline is left as it was; only the flag stops the timer, and reset clears it. on_change is
// copied and run without the lock, because it can reach code that queries this timer and so locks
// mutex_ again.
void TimerBase::cancel()
{
  std::function<void()> on_change;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    canceled_ = true;
    on_change = on_change_;
  }
  if (on_change) {
    on_change();
  }
}

bool TimerBase::is_canceled()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return canceled_;
}

// Starts a full period from now, whether the timer was running or canceled. The change callback
// lets waiting executors take the new deadline into account.
void TimerBase::reset()
{
  std::function<void()> on_change;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    canceled_ = false;
    next_ns_ = timer_clock_ns() + period_ns_;
    on_change = on_change_;
  }
  if (on_change) {
    on_change();
  }
}

// Does not run the user's callback: it moves the deadline on and tells the caller whether to
// proceed. It does not check that the timer is due, which is what is_ready is for.
bool TimerBase::call()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (canceled_) {
    return false;
  }
  const int64_t now = timer_clock_ns();
  // A period of zero makes the timer ready again immediately, and this branch also keeps zero out
  // of the division below.
  if (period_ns_ <= 0) {
    next_ns_ = now;
  } else {
    // Skip periods that were missed instead of firing them all at once.
    next_ns_ += period_ns_;
    // Advancing by whole periods keeps the original phase, so lateness does not add up. With
    // period 100, deadline 1000 and now 1350, the deadline becomes 1100, then gains (250 / 100 +
    // 1) * 100 = 300 and lands on 1400. At now 1030 it simply stays at 1100.
    if (next_ns_ <= now) {
      next_ns_ += ((now - next_ns_) / period_ns_ + 1) * period_ns_;
    }
  }
  return true;
}

// Negative when the trigger is overdue. A canceled timer reports the maximum, so it never shortens
// a wait computed as a minimum.
std::chrono::nanoseconds TimerBase::time_until_trigger()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (canceled_) {
    return std::chrono::nanoseconds::max();
  }
  return std::chrono::nanoseconds(next_ns_ - timer_clock_ns());
}

bool TimerBase::is_ready()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return !canceled_ && next_ns_ <= timer_clock_ns();
}

// Holds a single callback; setting another replaces it. NodeCore::add_timer sets it before the
// timer joins its group.
void TimerBase::set_on_change(std::function<void()> on_change)
{
  std::lock_guard<std::mutex> lock(mutex_);
  on_change_ = std::move(on_change);
}

// An absolute time on the timer_clock_ns scale, not a remaining duration. INT64_MAX makes a
// canceled timer sort after every running one.
int64_t TimerBase::next_deadline_ns()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return canceled_ ? INT64_MAX : next_ns_;
}

}  // namespace rclcpp
