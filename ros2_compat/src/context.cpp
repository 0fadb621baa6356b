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
#include "rclcpp/context.hpp"

#include <rcutils/logging.h>
#include <rcutils/logging_macros.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/utilities.hpp"
#include "rosout.hpp"  // NOLINT(build/include_subdir): the library's own internals

namespace rclcpp
{

namespace
{

// As rcl's logging set-up: the first context to initialise logging decides the outputs from its
// arguments, the last one to shut down restores plain console output.
std::mutex & logging_mutex()
{
  // A function-local static is created on first use, so it is ready even if another static
  // object's constructor gets here early.
  static std::mutex mutex;
  return mutex;
}
// Number of contexts that currently have logging configured; guarded by logging_mutex().
size_t g_logging_contexts = 0;
// Atomic because log_output_handler reads it on whichever thread logs, without taking
// logging_mutex().
std::atomic_bool g_stdout_logs{true};

void log_output_handler(
  const rcutils_log_location_t * location, int severity, const char * name,
  rcutils_time_point_value_t timestamp, const char * format, va_list * args)
{
  // Both outputs are given the same va_list pointer, so publish_rosout must leave it usable for
  // the console handler. Switching off stdout logs does not affect this call.
  detail::publish_rosout(location, severity, name, timestamp, format, args);
  if (g_stdout_logs.load()) {
    rcutils_logging_console_output_handler(location, severity, name, timestamp, format, args);
  }
}

std::mutex & registry_mutex()
{
  static std::mutex mutex;
  return mutex;
}

// Holds weak pointers so that being listed does not keep a context alive. Access requires
// registry_mutex().
std::vector<Context::WeakPtr> & live_contexts()
{
  static std::vector<Context::WeakPtr> contexts;
  return contexts;
}

size_t domain_id_from_environment()
{
  const char * value = std::getenv("ROS_DOMAIN_ID");
  if (value == nullptr || value[0] == '\0') {
    return 0;
  }
  char * end = nullptr;
  // strtoul reports overflow through errno and does not clear it on success, so an old value would
  // be mistaken for a failure.
  errno = 0;
  const unsigned long id = std::strtoul(value, &end, 10);  // NOLINT(runtime/int)
  // The whole text must be a number no greater than 232: "42" passes, while "42x" (end is not at
  // the terminator), "abc" (no digits read) and "233" are rejected.
  if (errno != 0 || end == value || *end != '\0' || id > 232) {
    throw std::runtime_error(
      std::string("failed to initialize rcl: invalid ROS_DOMAIN_ID '") + value + "'");
  }
  return static_cast<size_t>(id);
}

}  // namespace

Context::Context() = default;

Context::~Context()
{
  std::shared_ptr<detail::DdsContext> dds;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes the pointer out under the lock and shuts it down after release, so mutex_ is not held
    // during the DDS shutdown.
    dds = std::move(dds_);
  }
  if (dds) {
    dds->shutdown();
  }
}

void Context::init(int argc, char const * const * argv, const InitOptions & init_options)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // A context that has been shut down may be initialised again; one that is still running may not.
  if (initialized_ && !shut_down_) {
    throw ContextAlreadyInitialized();
  }
  if (init_options.auto_initialize_logging()) {
    // Must precede the set_output_handler call below, since initialising rcutils logging installs
    // its own console handler and would replace ours.
    RCUTILS_LOGGING_AUTOINIT;
  }
  // Parsing throws on bad input before initialized_ is set, so a failed first init leaves the
  // context not valid.
  arguments_ = detail::parse_arguments(argc, argv);
  arguments_.apply_log_levels();
  domain_id_ = domain_id_from_environment();
  if (init_options.auto_initialize_logging()) {
    std::lock_guard<std::mutex> logging_lock(logging_mutex());
    if (g_logging_contexts++ == 0) {
      g_stdout_logs.store(arguments_.stdout_logs_enabled.value_or(true));
      rcutils_logging_set_output_handler(log_output_handler);
    }
    // Remembers that this context was counted, so shutdown gives back exactly that count.
    configured_logging_ = true;
  }
  init_options_ = init_options;
  initialized_ = true;
  shut_down_ = false;
  shutdown_reason_.clear();
  {
    std::lock_guard<std::mutex> registry_lock(registry_mutex());
    auto & contexts = live_contexts();
    // Expired entries are dropped here, which keeps the list from growing as contexts come and go.
    contexts.erase(
      std::remove_if(
        contexts.begin(), contexts.end(), [](const WeakPtr & w) { return w.expired(); }),
      contexts.end());
    // shared_from_this requires the context to be owned by a shared_ptr; on a stack object it
    // throws std::bad_weak_ptr.
    contexts.push_back(shared_from_this());
  }
}

bool Context::is_valid() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_ && !shut_down_;
}

const InitOptions & Context::get_init_options() const { return init_options_; }

std::string Context::shutdown_reason() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return shutdown_reason_;
}

bool Context::shutdown(const std::string & reason)
{
  std::vector<OnShutdownCallback> callbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The check and the flag change share one lock, so of several concurrent callers one does the
    // work. The others get false at once, possibly while callbacks are still running.
    if (!initialized_ || shut_down_) {
      return false;
    }
    shut_down_ = true;
    shutdown_reason_ = reason;
    callbacks = on_shutdown_callbacks_;
  }
  // Runs on a copy and without mutex_, so a callback may call is_valid() or on_shutdown() on this
  // context without deadlocking. It already sees the context as not valid.
  for (auto & callback : callbacks) {
    callback();
  }
  interrupt_all_sleep_for();
  bool configured_logging = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads and clears the flag in one step, so the shared count drops at most once per init.
    std::swap(configured_logging, configured_logging_);
  }
  if (configured_logging) {
    std::lock_guard<std::mutex> logging_lock(logging_mutex());
    if (--g_logging_contexts == 0) {
      rcutils_logging_set_output_handler(rcutils_logging_console_output_handler);
      g_stdout_logs.store(true);
    }
  }
  return true;
}

Context::OnShutdownCallback Context::on_shutdown(OnShutdownCallback callback)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Callbacks stay registered after a shutdown, so they run again if the context is re-initialised
  // and shut down once more. One added after shutdown is not called until then.
  on_shutdown_callbacks_.push_back(callback);
  return callback;
}

size_t Context::get_domain_id() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return domain_id_;
}

bool Context::sleep_for(const std::chrono::nanoseconds & nanoseconds)
{
  // The steady clock keeps the length of the sleep independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + nanoseconds;
  std::unique_lock<std::mutex> lock(mutex_);
  // As rclcpp: a context that is not valid still sleeps the time once, unless interrupted.
  const uint64_t interrupts = sleep_interrupts_;
  // Waiting for the counter to differ from the value seen at entry wakes every current sleeper and
  // needs no flag to be reset; a sleep started later records the new value and is unaffected.
  // Spurious wake-ups go back to waiting.
  sleep_cv_.wait_until(lock, end, [this, interrupts] { return sleep_interrupts_ != interrupts; });
  return initialized_ && !shut_down_;
}

void Context::interrupt_all_sleep_for()
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Changed under the mutex so that a sleeper between its check and its wait cannot miss the
  // notification.
  ++sleep_interrupts_;
  sleep_cv_.notify_all();
}

const detail::Arguments & Context::get_global_arguments() const { return arguments_; }

std::shared_ptr<detail::DdsContext> Context::get_dds()
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Created on first request under the lock, so concurrent callers share one instance. domain_id_
  // is read at this moment, so init has to come first for the environment's domain to apply.
  if (!dds_) {
    dds_ = detail::DdsContext::create(domain_id_);
  }
  return dds_;
}

namespace contexts
{
Context::SharedPtr get_global_default_context()
{
  static Context::SharedPtr context = std::make_shared<Context>();
  return context;
}
}  // namespace contexts

// ---------------------------------------------------------------------------------------------
// Signal handling: the handler only writes to a pipe; a thread does the logging and shutdown.

namespace
{

struct SignalState
{
  // A program may end without rclcpp::shutdown(): the worker must not outlive this.
  ~SignalState();

  std::mutex mutex;
  bool installed = false;
  SignalHandlerOptions options = SignalHandlerOptions::None;
  int pipe_fds[2] = {-1, -1};
  struct sigaction old_int
  {
  };
  struct sigaction old_term
  {
  };
  // Destroying a joinable std::thread calls std::terminate, which is why the destructor goes
  // through uninstall and has it joined or detached.
  std::thread worker;
};

SignalState & signal_state()
{
  static SignalState state;
  return state;
}

// Write end of the pipe, or -1 when no handlers are active. Atomic because a signal handler cannot
// take the mutex that guards SignalState.
std::atomic<int> g_write_fd{-1};
// Dispositions that were in force before installation; on_signal forwards to them and uninstall
// restores them.
struct sigaction g_old_int
{
};
struct sigaction g_old_term
{
};

void chain(const struct sigaction & old, int signum, siginfo_t * info, void * context)
{
  // SA_SIGINFO tells which of the two handler members is in use. SIG_DFL and SIG_IGN are markers
  // rather than functions, so they are skipped; a previous default action is therefore not carried
  // out.
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction != nullptr) {
      old.sa_sigaction(signum, info, context);
    }
  } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler != nullptr) {
    old.sa_handler(signum);
  }
}

void on_signal(int signum, siginfo_t * info, void * context)
{
  // The interrupted code may be about to read errno, which both the chained handler and write can
  // change.
  const int saved_errno = errno;
  chain(signum == SIGINT ? g_old_int : g_old_term, signum, info, context);
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    // The signal number fits in one byte and is never 0 here, which leaves 0 free as uninstall's
    // stop mark.
    const unsigned char byte = static_cast<unsigned char>(signum);
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void signal_worker(int read_fd)
{
  while (true) {
    unsigned char byte = 0;
    const ssize_t n = ::read(read_fd, &byte, 1);
    // A read interrupted by a signal has lost nothing and is simply repeated.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || byte == 0) {
      break;  // uninstalled
    }
    RCUTILS_LOG_INFO_NAMED("rclcpp", "signal_handler(signum=%d)", static_cast<int>(byte));
    // Strong references are collected under the registry lock and used after its release. init
    // takes mutex_ and then the registry lock, so calling shutdown, which takes mutex_, while
    // still holding the registry could deadlock.
    std::vector<Context::SharedPtr> contexts;
    {
      std::lock_guard<std::mutex> lock(registry_mutex());
      for (auto & weak : live_contexts()) {
        if (auto context = weak.lock()) {
          contexts.push_back(context);
        }
      }
    }
    for (auto & context : contexts) {
      if (context->get_init_options().shutdown_on_signal) {
        // A context listed twice after a re-init is harmless, as its second shutdown returns
        // false.
        context->shutdown("signal handler");
      }
    }
  }
  ::close(read_fd);
}

}  // namespace

bool install_signal_handlers(SignalHandlerOptions signal_handler_options)
{
  auto & state = signal_state();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.installed) {
    return false;
  }
  state.options = signal_handler_options;
  state.installed = true;
  // Choosing None still counts as installed, so a later install returns false, but there is no
  // pipe, thread or handler to undo.
  if (signal_handler_options == SignalHandlerOptions::None) {
    return true;
  }
  if (::pipe(state.pipe_fds) != 0) {
    throw std::runtime_error(std::string("failed to create signal pipe: ") + std::strerror(errno));
  }
  // The pipe and its reader are set up before the handlers, so a signal arriving right after
  // sigaction is delivered to the worker instead of finding -1.
  g_write_fd.store(state.pipe_fds[1]);
  state.worker = std::thread(signal_worker, state.pipe_fds[0]);
  struct sigaction action
  {
  };
  action.sa_sigaction = on_signal;
  // SA_SIGINFO selects the three-argument handler and SA_ONSTACK uses the thread's alternate stack
  // if it has one. SA_RESTART is not set, so blocking calls may return EINTR.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (
    signal_handler_options == SignalHandlerOptions::All ||
    signal_handler_options == SignalHandlerOptions::SigInt) {
    ::sigaction(SIGINT, &action, &g_old_int);
  }
  if (
    signal_handler_options == SignalHandlerOptions::All ||
    signal_handler_options == SignalHandlerOptions::SigTerm) {
    ::sigaction(SIGTERM, &action, &g_old_term);
  }
  return true;
}

bool signal_handlers_installed()
{
  auto & state = signal_state();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.installed;
}

SignalHandlerOptions get_current_signal_handler_options()
{
  auto & state = signal_state();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.options;
}

namespace
{

bool uninstall(SignalState & state)
{
  // Moved out of the state so that waiting happens after the mutex is released. The worker may be
  // running shutdown callbacks that call back into these functions and need that mutex.
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.installed) {
      return false;
    }
    state.installed = false;
    const auto options = state.options;
    state.options = SignalHandlerOptions::None;
    if (options == SignalHandlerOptions::None) {
      return true;
    }
    if (options == SignalHandlerOptions::All || options == SignalHandlerOptions::SigInt) {
      ::sigaction(SIGINT, &g_old_int, nullptr);
    }
    if (options == SignalHandlerOptions::All || options == SignalHandlerOptions::SigTerm) {
      ::sigaction(SIGTERM, &g_old_term, nullptr);
    }
    // The old handlers are back in place first, then the descriptor is hidden, then the stop byte
    // is written. Signals already queued in the pipe are read before that byte and still handled.
    const int fd = g_write_fd.exchange(-1);
    const unsigned char stop = 0;
    ssize_t ignored = ::write(fd, &stop, 1);
    (void)ignored;
    ::close(fd);
    worker = std::move(state.worker);
  }
  if (worker.joinable()) {
    // Happens when a shutdown callback run by the worker calls rclcpp::shutdown(): a thread cannot
    // join itself, so it is detached and ends on reading the stop byte.
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
  return true;
}

SignalState::~SignalState() { uninstall(*this); }

}  // namespace

bool uninstall_signal_handlers() { return uninstall(signal_state()); }

// ---------------------------------------------------------------------------------------------

void init(
  int argc, char const * const * argv, const InitOptions & init_options,
  SignalHandlerOptions signal_handler_options)
{
  // If this throws, no handlers are installed. The result of the next call is ignored, so handlers
  // that are already present keep their options.
  contexts::get_global_default_context()->init(argc, argv, init_options);
  install_signal_handlers(signal_handler_options);
}

std::vector<std::string> remove_ros_arguments(int argc, char const * const * argv)
{
  std::vector<std::string> out;
  bool in_ros_args = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ros-args") {
      in_ros_args = true;
      continue;
    }
    // Outside a ROS section "--" is an ordinary argument and is kept. {"prog", "--ros-args", "-r",
    // "a:=b", "--", "x"} becomes {"prog", "x"}.
    if (in_ros_args && arg == "--") {
      in_ros_args = false;
      continue;
    }
    if (!in_ros_args) {
      out.push_back(arg);
    }
  }
  return out;
}

std::vector<std::string> init_and_remove_ros_arguments(
  int argc, char const * const * argv, const InitOptions & init_options)
{
  // Runs first so that malformed or unknown ROS arguments throw before anything is stripped.
  init(argc, argv, init_options);
  return remove_ros_arguments(argc, argv);
}

// A null context stands for the global default one in all the free functions below.
static Context::SharedPtr or_default(Context::SharedPtr context)
{
  return context ? context : contexts::get_global_default_context();
}

bool ok(Context::SharedPtr context) { return or_default(context)->is_valid(); }

bool shutdown(Context::SharedPtr context, const std::string & reason)
{
  auto global = contexts::get_global_default_context();
  auto target = or_default(context);
  const bool result = target->shutdown(reason);
  // The signal handlers belong to the global context, so shutting down another one leaves them
  // alone. They are removed even if the global context was already shut down, for example by the
  // signal worker, and the call then waits for that worker to finish.
  if (target == global) {
    uninstall_signal_handlers();
  }
  return result;
}

void on_shutdown(std::function<void()> callback, Context::SharedPtr context)
{
  or_default(context)->on_shutdown(callback);
}

bool sleep_for(const std::chrono::nanoseconds & nanoseconds, Context::SharedPtr context)
{
  return or_default(context)->sleep_for(nanoseconds);
}

}  // namespace rclcpp
