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
// Built by the header_leak tests, once per standard or C library name, <inttypes.h> macro or
// Cyclone DDS name that a real umbrella header does not bring in: with LEAK_PROBE_KIND set it
// must not compile (else code that builds against the stand-in fails against real ROS 2),
// without it it must.

#if LEAK_PROBE_UMBRELLA == 1
#include "rclcpp/rclcpp.hpp"
#else
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#endif

// The missing include is the point of each probe.
#if LEAK_PROBE_KIND == 1
std::deque<int> leak_probe;  // NOLINT(build/include_what_you_use)
#elif LEAK_PROBE_KIND == 2
std::set<int> leak_probe;  // NOLINT(build/include_what_you_use)
#elif LEAK_PROBE_KIND == 3
std::list<int> leak_probe;  // NOLINT(build/include_what_you_use)
#elif LEAK_PROBE_KIND == 4
const char * leak_probe = "%" PRId64;
#elif LEAK_PROBE_KIND == 5
dds_entity_t leak_probe = 0;
#elif LEAK_PROBE_KIND == 6
std::sig_atomic_t leak_probe = 0;  // NOLINT(build/include_what_you_use)
#elif LEAK_PROBE_KIND == 7
int leak_probe = getpid();
#endif
int leak_probe_control = 0;
