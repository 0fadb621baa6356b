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

#include "sleep_manager/client_answers.hpp"

#include <chrono>
#include <memory>

namespace sleep_manage
{

namespace
{

rclcpp::ExecutorOptions OptionsFor(const rclcpp::Context::SharedPtr & context)
{
  rclcpp::ExecutorOptions options;
  options.context = context;
  return options;
}

}  // namespace

ClientAnswers::ClientAnswers(const rclcpp::Context::SharedPtr & context)
: context_(context), executor_(OptionsFor(context))
{
}

ClientAnswers::~ClientAnswers() { Stop(); }

void ClientAnswers::Add(
  const rclcpp::CallbackGroup::SharedPtr & group,
  const rclcpp::node_interfaces::NodeBaseInterface::SharedPtr & node)
{
  if (!started_) {
    executor_.add_callback_group(group, node);
  }
}

void ClientAnswers::Start()
{
  if (started_) {
    return;
  }
  started_ = true;
  thread_ = std::thread([this] {
    while (!stop_.load() && rclcpp::ok(context_)) {
      executor_.spin();
    }
    ended_.store(true);
  });
}

void ClientAnswers::Stop()
{
  stop_.store(true);
  if (!thread_.joinable()) {
    return;
  }
  // A cancel that comes before the spin has begun is lost: repeat it until the thread is out.
  while (!ended_.load()) {
    executor_.cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

}  // namespace sleep_manage
