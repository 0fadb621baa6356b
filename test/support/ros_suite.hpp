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

#ifndef SUPPORT__ROS_SUITE_HPP_
#define SUPPORT__ROS_SUITE_HPP_

#include <gtest/gtest.h>

#include "rclcpp/rclcpp.hpp"

namespace test_support
{

/// A suite whose tests share one initialised rclcpp context, shut down after the last test.
class RosSuite : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"ros_suite"};
    rclcpp::init(1, argv);
  }

  static void TearDownTestSuite() { rclcpp::shutdown(); }
};

}  // namespace test_support

#endif  // SUPPORT__ROS_SUITE_HPP_
