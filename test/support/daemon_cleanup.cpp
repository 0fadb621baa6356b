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

// Linked into every test binary: any `ros2` listing (the manager's presence probe included)
// starts a ros2 daemon on the binary's domain, and none may outlive the binary.

#include <gtest/gtest.h>

#include <chrono>

#include "process_harness.hpp"

namespace
{

class StopRos2Daemon : public ::testing::Environment
{
public:
  void TearDown() override
  {
    test_support::run_and_capture(
      {test_support::bin_path("ros2"), "daemon", "stop"}, std::chrono::seconds(20));
  }
};

const auto * const kStopRos2Daemon =
  ::testing::AddGlobalTestEnvironment(new StopRos2Daemon());  // gtest owns it

}  // namespace
