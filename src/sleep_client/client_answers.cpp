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

#include <memory>

namespace sleep_manage
{

ClientAnswers::ClientAnswers(const rclcpp::Context::SharedPtr & /*context*/)
: state_(std::make_shared<std::atomic<int>>(Gate::kBefore))
{
}

std::unique_ptr<ClientAnswers::Executor> ClientAnswers::Serve(
  const rclcpp::CallbackGroup::SharedPtr & group,
  const rclcpp::node_interfaces::NodeBaseInterface::SharedPtr & node)
{
  rclcpp::ExecutorOptions options;
  options.context = node->get_context();
  auto executor = std::make_unique<Executor>(options);
  executor->add_callback_group(group, node);
  return executor;
}

void ClientAnswers::Start()
{
  int before = Gate::kBefore;
  state_->compare_exchange_strong(before, Gate::kOpen);
}

void ClientAnswers::Stop() { state_->store(Gate::kClosed); }

}  // namespace sleep_manage
