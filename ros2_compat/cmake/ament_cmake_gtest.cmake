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

# Without ROS 2 there is no ament_cmake_gtest: the parts of its interface, and of
# ament_cmake_test's, that the tests use, on Debian's googletest. Same signatures as the real
# ones (the plain target_link_libraries signature included), so that one test/CMakeLists.txt
# serves both modes.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
set(AMENT_TEST_RESULTS_DIR "${CMAKE_BINARY_DIR}/test_results")

# ament_find_gtest(): GTEST_FOUND, GTEST_INCLUDE_DIRS, GTEST_LIBRARIES, GTEST_MAIN_LIBRARIES.
macro(ament_find_gtest)
  set(GTEST_FOUND TRUE)
  get_target_property(GTEST_INCLUDE_DIRS GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
  set(GTEST_LIBRARIES GTest::gtest)
  set(GTEST_MAIN_LIBRARIES GTest::gtest_main)
endmacro()

# ament_add_test(NAME COMMAND ... [TIMEOUT s] [WORKING_DIRECTORY dir] [SKIP_RETURN_CODE n]
#                [ENV VAR=value ...] [RESULT_FILE file] [OUTPUT_FILE file])
# The command runs as it is; the result and output files are the command's own business here.
function(ament_add_test name)
  cmake_parse_arguments(ARG "GENERATE_RESULT_FOR_RETURN_CODE_ZERO;SKIP_TEST"
    "OUTPUT_FILE;RESULT_FILE;RUNNER;SKIP_RETURN_CODE;TIMEOUT;WORKING_DIRECTORY"
    "APPEND_ENV;APPEND_LIBRARY_DIRS;COMMAND;ENV" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_COMMAND)
    message(FATAL_ERROR "ament_add_test(${name}): unused arguments or no COMMAND: ${ARGN}")
  endif()
  if(ARG_APPEND_ENV OR ARG_APPEND_LIBRARY_DIRS OR ARG_RUNNER)
    message(FATAL_ERROR "ament_add_test(${name}): APPEND_ENV, APPEND_LIBRARY_DIRS and RUNNER "
      "are not supported without ROS 2")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_SKIP_TEST)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
  if(DEFINED ARG_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# ament_add_gtest_executable(TARGET SOURCES... [SKIP_LINKING_MAIN_LIBRARIES])
function(ament_add_gtest_executable target)
  cmake_parse_arguments(ARG "SKIP_LINKING_MAIN_LIBRARIES" "" "" ${ARGN})
  if(NOT ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ament_add_gtest_executable(${target}): no source files")
  endif()
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARG_SKIP_LINKING_MAIN_LIBRARIES)
    target_link_libraries(${target} GTest::gtest_main)
  endif()
  target_link_libraries(${target} GTest::gtest Threads::Threads)
endfunction()

# ament_add_gtest(TARGET SOURCES... [SKIP_LINKING_MAIN_LIBRARIES] [SKIP_TEST] [TIMEOUT s]
#                 [WORKING_DIRECTORY dir] [ENV VAR=value ...])
function(ament_add_gtest target)
  cmake_parse_arguments(ARG "SKIP_LINKING_MAIN_LIBRARIES;SKIP_TEST"
    "TIMEOUT;WORKING_DIRECTORY" "APPEND_ENV;APPEND_LIBRARY_DIRS;ENV" ${ARGN})
  set(main_option "")
  if(ARG_SKIP_LINKING_MAIN_LIBRARIES)
    set(main_option SKIP_LINKING_MAIN_LIBRARIES)
  endif()
  ament_add_gtest_executable(${target} ${ARG_UNPARSED_ARGUMENTS} ${main_option})
  set(options "")
  foreach(flag SKIP_TEST)
    if(ARG_${flag})
      list(APPEND options ${flag})
    endif()
  endforeach()
  foreach(key TIMEOUT WORKING_DIRECTORY)
    if(ARG_${key})
      list(APPEND options ${key} "${ARG_${key}}")
    endif()
  endforeach()
  foreach(key APPEND_ENV APPEND_LIBRARY_DIRS ENV)
    if(ARG_${key})
      list(APPEND options ${key} ${ARG_${key}})
    endif()
  endforeach()
  set(result_file "${AMENT_TEST_RESULTS_DIR}/${PROJECT_NAME}/${target}.gtest.xml")
  ament_add_test(${target} COMMAND $<TARGET_FILE:${target}> --gtest_output=xml:${result_file}
    RESULT_FILE ${result_file} ${options})
  set_tests_properties(${target} PROPERTIES LABELS gtest)
endfunction()
