# Copyright 2026 The sleep_manager Authors
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

# What real rclcpp/rclcpp.hpp and rclcpp_lifecycle/lifecycle_node.hpp do not bring in, the
# stand-in's must not either: each probe must fail to compile for want of the name, and the
# same file without the use must compile. Run against real ROS 2 too.
# umbrella, its selector, the name, its LEAK_PROBE_KIND in the probe
set(header_leak_probes
  "lifecycle 2 deque 1"
  "lifecycle 2 set 2"
  "lifecycle 2 list 3"
  "rclcpp 1 PRId64 4"
  "lifecycle 2 PRId64 4"
  "rclcpp 1 dds 5"
  "lifecycle 2 dds 5"
  "lifecycle 2 sig_atomic_t 6"
  "lifecycle 2 getpid 7")
# Jazzy's rclcpp.hpp brings in std::deque; Humble's, which the stand-in mirrors, does not.
if(NOT ROS_TEST_JAZZY)
  list(APPEND header_leak_probes "rclcpp 1 deque 1")
endif()
foreach(umbrella rclcpp:1 lifecycle:2)
  string(REPLACE ":" ";" parts ${umbrella})
  list(GET parts 0 name)
  list(GET parts 1 selector)
  set(target header_leak_${name}_control)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ros2_compat/test/header_leak_probe.cpp)
  target_compile_definitions(${target} PRIVATE LEAK_PROBE_UMBRELLA=${selector})
  sleep_manager_use_ros(${target})
  add_test(NAME compat_${target}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  set_tests_properties(compat_${target} PROPERTIES LABELS unit RESOURCE_LOCK header_leak_build)
endforeach()
foreach(probe ${header_leak_probes})
  string(REPLACE " " ";" parts ${probe})
  list(GET parts 0 name)
  list(GET parts 1 selector)
  list(GET parts 2 short)
  list(GET parts 3 kind)
  set(target header_leak_${name}_${short})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ros2_compat/test/header_leak_probe.cpp)
  target_compile_definitions(${target} PRIVATE
    LEAK_PROBE_UMBRELLA=${selector} LEAK_PROBE_KIND=${kind})
  sleep_manager_use_ros(${target})
  add_test(NAME compat_${target}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # Passes only on the compiler's complaint about the missing name, not on any failure.
  if(short STREQUAL "PRId64")
    set(complaint "expected .* before .*PRId64")
  elseif(short STREQUAL "dds")
    set(complaint "dds_entity_t.* does not name a type")
  elseif(short STREQUAL "getpid")
    set(complaint "getpid.* was not declared in this scope")
  else()
    set(complaint "${short}.* in namespace .*std.* does not name a.*type")
  endif()
  set_tests_properties(compat_${target} PROPERTIES LABELS unit RESOURCE_LOCK header_leak_build
    PASS_REGULAR_EXPRESSION "${complaint}")
endforeach()
