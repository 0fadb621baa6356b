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

#ifndef CLI_EXPECT_HPP_
#define CLI_EXPECT_HPP_

// The `ros2` substitute of this build, demo nodes for it to see, and tables of what it must
// print.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "process_harness.hpp"

namespace compat_test
{

/// A demo lifecycle node of this build, with these `--ros-args`.
inline std::unique_ptr<test_support::Process> demo_node(const std::vector<std::string> & ros_args)
{
  std::vector<std::string> argv{test_support::bin_path("demo_lifecycle_node"), "--ros-args"};
  argv.insert(argv.end(), ros_args.begin(), ros_args.end());
  return std::make_unique<test_support::Process>(argv);
}

inline test_support::CommandResult ros2(const std::vector<std::string> & args)
{
  std::vector<std::string> argv{test_support::bin_path("ros2")};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_and_capture(argv, std::chrono::seconds(60));
}

/// One call and the real CLI's answer to it: both streams whole, and the exit code.
struct Expect
{
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int exit_code;
};

inline void expect_all(const std::vector<Expect> & cases)
{
  for (const auto & c : cases) {
    const auto result = ros2(c.args);
    const std::string what = "ros2 " + testing::PrintToString(c.args);
    EXPECT_EQ(result.out, c.out) << what;
    EXPECT_EQ(result.err, c.err) << what;
    EXPECT_EQ(result.exit_code, c.exit_code) << what;
  }
}

}  // namespace compat_test

#endif  // CLI_EXPECT_HPP_
