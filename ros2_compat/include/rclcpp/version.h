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

#ifndef RCLCPP__VERSION_H_
#define RCLCPP__VERSION_H_

// The stand-in offers Humble's API, so it carries the version of the rclcpp it mirrors: code that
// switches on the version takes the same branch here as on real Humble.
#define RCLCPP_VERSION_MAJOR (16)
#define RCLCPP_VERSION_MINOR (0)
#define RCLCPP_VERSION_PATCH (11)
#define RCLCPP_VERSION_STR "16.0.11"

// True when this rclcpp is the given version or newer.
#define RCLCPP_VERSION_GTE(major, minor, patch)                       \
  ((major) != RCLCPP_VERSION_MAJOR   ? (major) < RCLCPP_VERSION_MAJOR \
   : (minor) != RCLCPP_VERSION_MINOR ? (minor) < RCLCPP_VERSION_MINOR \
                                     : (patch) <= RCLCPP_VERSION_PATCH)

#endif  // RCLCPP__VERSION_H_
