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

# Test helper shared by the product's and the stand-in's tests.
#
# ros_add_gtest(NAME SOURCES ... [LIBS ...] [LABEL unit|integration|interop|multihost|security]
#               [TIMEOUT s])
# A gtest binary of ament_cmake_gtest (the stand-in's cmake/ament_cmake_gtest.cmake without ROS).
# Every test binary gets a ROS_DOMAIN_ID of its own (1..101; from 51 on Jazzy) so that `ctest -j`
# runs never see each other's graphs, and a loopback-only DDS setup (see ROS_TEST_NETWORK_ENV).
if(SLEEP_MANAGER_REAL_ROS)
  find_package(ament_cmake_gtest REQUIRED)
else()
  include(${PROJECT_SOURCE_DIR}/ros2_compat/cmake/ament_cmake_gtest.cmake)
endif()
# gtest's targets, for the objects every test binary shares.
ament_find_gtest()
# Jazzy's rclcpp is 28; Humble's (16) is what the stand-in mirrors.
if(SLEEP_MANAGER_REAL_ROS AND rclcpp_VERSION VERSION_GREATER_EQUAL 28)
  set(ROS_TEST_JAZZY ON)
  # Humble and Jazzy processes in one domain do not see each other's nodes and break Humble's
  # node listings, so the two distributions' tests take different ids.
  set(domain_base 51)
else()
  set(ROS_TEST_JAZZY OFF)
  set(domain_base 1)
endif()
# A second build tree testing on the same machine at the same time needs other ids.
set(ROS_TEST_DOMAIN_BASE ${domain_base} CACHE STRING "First ROS_DOMAIN_ID given to a test binary")
set_property(GLOBAL PROPERTY ROS_TEST_NEXT_DOMAIN ${ROS_TEST_DOMAIN_BASE})

# DDS on loopback. The stand-in keeps to lo by itself under ROS_LOCALHOST_ONLY=1. Real
# rmw_cyclonedds with ROS_LOCALHOST_ONLY=1 would print a multicast notice in every process and cap
# a domain at about ten participants, so real processes get a loopback configuration file instead.
set(ROS_TEST_CYCLONEDDS_URI "file://${PROJECT_SOURCE_DIR}/config/cyclonedds_loopback.xml")
if(ROS_TEST_JAZZY)
  # ROS_LOCALHOST_ONLY is deprecated (set at all, it costs two warnings per process); its
  # LOCALHOST range caps a domain at 32 participants, which the file, read after it, lifts.
  set(ROS_TEST_NETWORK_ENV
    "ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST;CYCLONEDDS_URI=${ROS_TEST_CYCLONEDDS_URI}")
  set(ROS_TEST_NETWORK_UNSET ROS_LOCALHOST_ONLY)
elseif(SLEEP_MANAGER_REAL_ROS)
  set(ROS_TEST_NETWORK_ENV "ROS_LOCALHOST_ONLY=0;CYCLONEDDS_URI=${ROS_TEST_CYCLONEDDS_URI}")
else()
  set(ROS_TEST_NETWORK_ENV "ROS_LOCALHOST_ONLY=1")
endif()

# lld links a test binary in a fraction of the default linker's time, and there are dozens.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld)
check_cxx_source_compiles("int main() { return 0; }" ROS_TEST_HAVE_LLD)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
set(ROS_TEST_LINK_OPTIONS "")
if(ROS_TEST_HAVE_LLD)
  set(ROS_TEST_LINK_OPTIONS -fuse-ld=lld)
endif()

option(SLEEP_MANAGER_TEST_PCH "Test binaries share precompiled gtest and ROS 2 headers" ON)
# The test files' own code mostly waits on processes and timers: at -O1 a real tree's test files
# build in about a fifth less time than at -O2. The product keeps the build type's flags.
set(SLEEP_MANAGER_TEST_COMPILE_OPTIONS "" CACHE STRING
  "Compile options of the test binaries' own files, after the build type's (e.g. -O1)")

# The long tests with rough seconds on 2 cores (name, stand-in, real): ctest starts the costliest
# first, so that none of them starts late and keeps the run waiting on it alone. A tree's own
# timings (Testing/Temporary/CTestCostData.txt) replace these once it has run.
set(ROS_TEST_COSTS
  secured_graph_test 0 310
  component_test 0 230
  supervision_test 110 210
  compat_late_discovery_test 190 0
  manager_process_test 150 140
  scenario_load_test 30 110
  unconfigured_clients_test 35 110
  scenario_faults_test 50 105
  scenario_retry_test 80 100
  scenario_road_test 30 100
  check_plan_test 20 95
  real_tools_test 80 0
  real_nodes_test 65 0
  compat_daemon_test 75 0
  compat_param_services_test 50 0
  first_use_test 20 45
  observation_test 15 35
  control_services_test 35 25)

function(ros_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  get_property(domain GLOBAL PROPERTY ROS_TEST_NEXT_DOMAIN)
  if(domain GREATER 101)
    message(FATAL_ERROR "more test binaries than ROS domain ids 1..101")
  endif()
  math(EXPR next "${domain} + 1")
  set_property(GLOBAL PROPERTY ROS_TEST_NEXT_DOMAIN ${next})

  # Compiled once for all the tree's test binaries; a static library would drop the daemon
  # cleanup, as nothing refers to it. With it the bodies of the harness headers that many test
  # files include, which each of them would otherwise compile again. It also holds the
  # precompiled gtest and ROS 2 headers they share: parsing those is much of a test file's build
  # time, real rclcpp's above all.
  if(NOT TARGET ros_test_daemon_cleanup)
    add_library(ros_test_daemon_cleanup OBJECT
      ${PROJECT_SOURCE_DIR}/test/support/daemon_cleanup.cpp
      ${PROJECT_SOURCE_DIR}/test/support/log_capture.cpp
      ${PROJECT_SOURCE_DIR}/test/support/process_harness.cpp
      ${PROJECT_SOURCE_DIR}/test/integration/graph_listener.cpp
      ${PROJECT_SOURCE_DIR}/test/integration/process_graph.cpp
      ${PROJECT_SOURCE_DIR}/test/multihost/multihost.cpp)
    if(NOT SLEEP_MANAGER_REAL_ROS)
      # The interop tests are the stand-in's only.
      target_sources(ros_test_daemon_cleanup PRIVATE
        ${PROJECT_SOURCE_DIR}/test/interop/real_humble.cpp)
    endif()
    target_include_directories(ros_test_daemon_cleanup PRIVATE ${PROJECT_SOURCE_DIR}/test/support
      ${PROJECT_SOURCE_DIR}/test/integration)
    # For the headers only: the objects are linked into binaries that link these.
    target_link_libraries(ros_test_daemon_cleanup PRIVATE ${GTEST_LIBRARIES} sleep_manager_core)
    # The precompiled headers need the same options as the files that take them.
    target_compile_options(ros_test_daemon_cleanup PRIVATE ${SLEEP_MANAGER_TEST_COMPILE_OPTIONS})
    if(SLEEP_MANAGER_TEST_PCH)
      # Only what compat_umbrella_headers_test includes itself: more would hide what it checks.
      target_precompile_headers(ros_test_daemon_cleanup PRIVATE
        <gtest/gtest.h> <rclcpp/rclcpp.hpp> <rclcpp_lifecycle/lifecycle_node.hpp>)
    endif()
  endif()
  set(sources ${ARG_SOURCES} $<TARGET_OBJECTS:ros_test_daemon_cleanup>)
  set(result_file "${AMENT_TEST_RESULTS_DIR}/${PROJECT_NAME}/${name}.gtest.xml")
  if(ARG_LABEL STREQUAL "multihost")
    # Hosts as network namespaces of the binary's own (scripts/multihost.sh), torn down however
    # it ends; the script exits 77 where it cannot make them (no root), and the test is skipped.
    ament_add_gtest_executable(${name} ${sources})
    ament_add_test(${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/multihost.sh run mh${domain} "a b c d"
        -- $<TARGET_FILE:${name}> --gtest_output=xml:${result_file}
      RESULT_FILE ${result_file} SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT})
  elseif(ARG_LABEL STREQUAL "security")
    # A network namespace of the binary's own: its keystores' domains and its ros2 daemon stay
    # apart from every other suite's; the script exits 77 where it cannot make one.
    ament_add_gtest_executable(${name} ${sources})
    ament_add_test(${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/test/security/own_netns.sh $<TARGET_FILE:${name}>
        --gtest_output=xml:${result_file}
      RESULT_FILE ${result_file} SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT})
  else()
    ament_add_gtest(${name} ${sources} TIMEOUT ${ARG_TIMEOUT})
  endif()
  # ament_cmake_gtest links with the plain signature, which every later call must keep to.
  target_link_libraries(${name} ${ARG_LIBS})
  if(ROS_TEST_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${ROS_TEST_LINK_OPTIONS})
  endif()
  target_compile_options(${name} PRIVATE ${SLEEP_MANAGER_TEST_COMPILE_OPTIONS})
  if(SLEEP_MANAGER_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM ros_test_daemon_cleanup)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test/support)
  set(sanitizer_env "")
  if(SANITIZE STREQUAL "thread")
    set(sanitizer_env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp second_deadlock_stack=1")
  elseif(SANITIZE STREQUAL "address")
    set(sanitizer_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  set(network_env "${ROS_TEST_NETWORK_ENV}")
  if(ARG_LABEL STREQUAL "interop")
    # Stand-in and real processes share one graph, so both take the same loopback file.
    set(network_env "ROS_LOCALHOST_ONLY=0;CYCLONEDDS_URI=${ROS_TEST_CYCLONEDDS_URI}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  elseif(ARG_LABEL STREQUAL "security")
    # Skipped where sros2 is missing (the stand-in included) or no namespace can be made.
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  elseif(ARG_LABEL STREQUAL "multihost")
    # Each host process gets its host's Cyclone file from the test; none stays on loopback.
    set(network_env "ROS_LOCALHOST_ONLY=0")
  endif()
  set(test_env "ROS_DOMAIN_ID=${domain};${network_env};RCUTILS_COLORIZED_OUTPUT=0")
  list(APPEND test_env "SLEEP_MANAGER_BIN_DIR=$<TARGET_FILE_DIR:${name}>"
    "SLEEP_MANAGER_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${sanitizer_env})
  set_tests_properties(${name} PROPERTIES
    LABELS ${ARG_LABEL}
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${test_env}")
  list(FIND ROS_TEST_COSTS ${name} cost_at)
  if(cost_at GREATER -1)
    if(SLEEP_MANAGER_REAL_ROS)
      math(EXPR cost_at "${cost_at} + 2")
    else()
      math(EXPR cost_at "${cost_at} + 1")
    endif()
    list(GET ROS_TEST_COSTS ${cost_at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(ROS_TEST_NETWORK_UNSET AND NOT CMAKE_VERSION VERSION_LESS 3.22)
    # Not even from the caller's shell.
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT_MODIFICATION "${ROS_TEST_NETWORK_UNSET}=unset:")
  endif()
endfunction()
