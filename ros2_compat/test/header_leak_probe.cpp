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
// Built by the header_leak tests, once per standard template that a real umbrella header does not
// bring in: with LEAK_PROBE_TYPE set it must not compile (else code that builds against the
// stand-in fails against real ROS 2), without it it must.

#if LEAK_PROBE_UMBRELLA == 1
#include "rclcpp/rclcpp.hpp"
#else
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#endif

#ifdef LEAK_PROBE_TYPE
LEAK_PROBE_TYPE<int> leak_probe;
#endif
int leak_probe_control = 0;
