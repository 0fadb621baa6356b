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

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sleep_manager/parameter_files.hpp"

namespace
{

using sleep_manage::ClosestName;

TEST(ParameterFiles, ClosestNameIsATypoNotAnotherWord)
{
  const std::vector<std::string> known = {"resync_time",       "wait_async_done",
                                          "client_nodes",      "constraint_node_list",
                                          "camera.allow_fail", "constraint.planner"};
  struct Case
  {
    const char * given;
    const char * closest;
  };
  const std::vector<Case> cases = {
    {"resync_tme", "resync_time"},               // a letter left out
    {"camera.allow_fial", "camera.allow_fail"},  // two letters swapped
    {"constraint_nodes_list", "constraint_node_list"},
    {"client_node", "client_nodes"},
    {"wait_asnyc_done", "wait_async_done"},
    {"constraint.planer", "constraint.planner"},
    {"diagnostics", ""},  // not close to anything
    {"rt", ""},
    {"resync", ""},
  };
  for (const auto & c : cases) {
    EXPECT_EQ(ClosestName(c.given, known), c.closest) << c.given;
  }
}

TEST(ParameterFiles, FindsSectionsEmptyListsAndTheFilesGiven)
{
  char path[] = "/tmp/parameter_files_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::ofstream(path) << "# robot\n"
                         "sleep_manger:\n"
                         "  ros__parameters:\n"
                         "    client_nodes: []   # none yet\n"
                         "    resync_time: 5\n"
                         "    constraint:\n"
                         "      planner: [ ]\n"
                         "      camera: [lidar]\n"
                         "\"/robot/other\":\n"
                         "  ros__parameters:\n"
                         "    list: [a]\n";
  EXPECT_EQ(
    sleep_manage::TopLevelKeys(path), (std::vector<std::string>{"sleep_manger", "/robot/other"}));
  EXPECT_EQ(
    sleep_manage::EmptyListKeys(path),
    (std::vector<std::string>{"sleep_manger.client_nodes", "sleep_manger.constraint.planner"}));
  const std::vector<std::string> arguments = {"sleep_manager", "--ros-args", "-p",           "a:=1",
                                              "--params-file", path,         "--params-file"};
  EXPECT_EQ(sleep_manage::ParameterFiles(arguments), (std::vector<std::string>{path}));
  const std::string hint = sleep_manage::EmptyListHint(arguments);
  EXPECT_NE(hint.find("parameter \"client_nodes\" in " + std::string(path)), std::string::npos)
    << hint;
  EXPECT_NE(hint.find("parameter \"constraint.planner\" in "), std::string::npos) << hint;
  std::remove(path);
  EXPECT_EQ(sleep_manage::EmptyListHint({"sleep_manager"}), "");
}

}  // namespace
