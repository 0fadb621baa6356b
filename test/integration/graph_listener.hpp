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

#ifndef INTEGRATION__GRAPH_LISTENER_HPP_
#define INTEGRATION__GRAPH_LISTENER_HPP_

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

/// A node of the test process that records /diagnostics; it subscribes before the graph under
/// test starts, so that nothing the manager publishes is missed. Compiled once
/// (graph_listener.cpp) and linked into every test binary.
class GraphListener : public RosSuite
{
protected:
  void SetUp() override;

  void TearDown() override;

  /// Further subscriptions of a test suite, made before the node spins.
  virtual void Subscribe(rclcpp::Node &) {}

  rclcpp::executors::SingleThreadedExecutor executor_;
  rclcpp::Node::SharedPtr node_;
  rclcpp::Subscription<diagnostic_msgs::msg::DiagnosticArray>::SharedPtr diagnostics_sub_;
  std::unique_ptr<BackgroundSpinner> spinner_;
  Inbox<diagnostic_msgs::msg::DiagnosticArray> diagnostics_;
};

/// The status named `name` in `array`, or null.
const diagnostic_msgs::msg::DiagnosticStatus * StatusOf(
  const diagnostic_msgs::msg::DiagnosticArray & array, const std::string & name);

/// The value under `key` of `status`, or "(no <key>)".
std::string ValueOf(const diagnostic_msgs::msg::DiagnosticStatus & status, const std::string & key);

/// Whether an array has the status named `name` at `level`, saying `message` (any message when
/// it is empty) and holding `value` under `key` (when a key is given).
std::function<bool(const diagnostic_msgs::msg::DiagnosticArray &)> Shows(
  const std::string & name, uint8_t level, const std::string & message,
  const std::string & key = "", const std::string & value = "");

}  // namespace test_support

#endif  // INTEGRATION__GRAPH_LISTENER_HPP_
