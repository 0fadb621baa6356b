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

#include "graph_listener.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "background_spinner.hpp"
#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "inbox.hpp"
#include "rclcpp/rclcpp.hpp"
#include "ros_suite.hpp"

namespace test_support
{

void GraphListener::SetUp()
{
  node_ = std::make_shared<rclcpp::Node>("graph_listener");
  diagnostics_sub_ = node_->create_subscription<diagnostic_msgs::msg::DiagnosticArray>(
    "/diagnostics", rclcpp::QoS(10),
    [this](const diagnostic_msgs::msg::DiagnosticArray::SharedPtr message) {
      diagnostics_.put(*message);
    });
  Subscribe(*node_);
  executor_.add_node(node_);
  spinner_ = std::make_unique<BackgroundSpinner>(executor_);
}

void GraphListener::TearDown()
{
  spinner_->Stop();
  executor_.remove_node(node_);
}

const diagnostic_msgs::msg::DiagnosticStatus * StatusOf(
  const diagnostic_msgs::msg::DiagnosticArray & array, const std::string & name)
{
  for (const auto & status : array.status) {
    if (status.name == name) {
      return &status;
    }
  }
  return nullptr;
}

std::string ValueOf(const diagnostic_msgs::msg::DiagnosticStatus & status, const std::string & key)
{
  for (const auto & entry : status.values) {
    if (entry.key == key) {
      return entry.value;
    }
  }
  return "(no " + key + ")";
}

std::function<bool(const diagnostic_msgs::msg::DiagnosticArray &)> Shows(
  const std::string & name, uint8_t level, const std::string & message, const std::string & key,
  const std::string & value)
{
  return [=](const diagnostic_msgs::msg::DiagnosticArray & array) {
    const diagnostic_msgs::msg::DiagnosticStatus * status = StatusOf(array, name);
    return status != nullptr && status->level == level &&
           (message.empty() || status->message == message) &&
           (key.empty() || ValueOf(*status, key) == value);
  };
}
}  // namespace test_support
