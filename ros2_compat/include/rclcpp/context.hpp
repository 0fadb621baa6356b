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
#ifndef RCLCPP__CONTEXT_HPP_
#define RCLCPP__CONTEXT_HPP_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rclcpp/detail/arguments.hpp"
#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/init_options.hpp"

namespace rclcpp
{

class ContextAlreadyInitialized : public std::runtime_error
{
public:
  ContextAlreadyInitialized() : std::runtime_error("context is already initialized") {}
};

class Context : public std::enable_shared_from_this<Context>
{
public:
  using SharedPtr = std::shared_ptr<Context>;
  using WeakPtr = std::weak_ptr<Context>;
  using OnShutdownCallback = std::function<void()>;

  Context();
  virtual ~Context();

  virtual void init(
    int argc, char const * const * argv,
    const rclcpp::InitOptions & init_options = rclcpp::InitOptions());
  bool is_valid() const;
  const rclcpp::InitOptions & get_init_options() const;
  std::string shutdown_reason() const;
  virtual bool shutdown(const std::string & reason);
  OnShutdownCallback on_shutdown(OnShutdownCallback callback);
  size_t get_domain_id() const;

  /// Sleep until the duration passed or the context was shut down; true if it fully elapsed.
  bool sleep_for(const std::chrono::nanoseconds & nanoseconds);
  void interrupt_all_sleep_for();

  // Stand-in internals.
  const detail::Arguments & get_global_arguments() const;
  /// The DDS participant of this context, created on first use.
  std::shared_ptr<detail::DdsContext> get_dds();

private:
  mutable std::mutex mutex_;
  std::condition_variable sleep_cv_;
  uint64_t sleep_interrupts_ = 0;
  bool initialized_ = false;
  bool shut_down_ = false;
  // This context's init set up the process's log output.
  bool configured_logging_ = false;
  std::string shutdown_reason_;
  rclcpp::InitOptions init_options_;
  detail::Arguments arguments_;
  size_t domain_id_ = 0;
  std::vector<OnShutdownCallback> on_shutdown_callbacks_;
  std::shared_ptr<detail::DdsContext> dds_;
};

namespace contexts
{
Context::SharedPtr get_global_default_context();
}  // namespace contexts

}  // namespace rclcpp

#endif  // RCLCPP__CONTEXT_HPP_
