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
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dot_graph.hpp"
#include "sleep_manager/plan_check.hpp"

namespace
{

using sleep_manage::LogLine;

class PlanFile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/plan_check_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override
  {
    for (const auto & file : files_) {
      std::remove(file.c_str());
    }
    rmdir(dir_.c_str());
  }

  std::string Write(const std::string & name, const std::string & text)
  {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    files_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(PlanFile, TakesTheSectionsOfTheNodeAsRclDoes)
{
  const std::string path = Write(
    "sections.yaml",
    "/**:\n  ros__parameters:\n    a: 1\n    b: 1\n"
    "/*:\n  ros__parameters:\n    b: 2\n    c: 2\n"
    "sleep_manager:\n  ros__parameters:\n    c: 3\n"
    "/robot/sleep_manager:\n  ros__parameters:\n    d: 4\n"
    "/**/sleep_manager:\n  ros__parameters:\n    e: 5\n"
    "/robot/*:\n  ros__parameters:\n    f: 6\n"
    // Named again: its values join the section's first place, which later sections override.
    "/**:\n  ros__parameters:\n    c: 7\n    g: 7\n");
  struct Case
  {
    const char * node;
    std::map<std::string, int64_t> expected;
  };
  const std::vector<Case> cases = {
    {"/sleep_manager", {{"a", 1}, {"b", 2}, {"c", 3}, {"e", 5}, {"g", 7}}},
    {"/robot/sleep_manager",
     {{"a", 1}, {"b", 1}, {"c", 7}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}}},
    {"/other", {{"a", 1}, {"b", 2}, {"c", 2}, {"g", 7}}},
    {"/robot/other", {{"a", 1}, {"b", 1}, {"c", 7}, {"f", 6}, {"g", 7}}},
  };
  for (const auto & c : cases) {
    std::map<std::string, int64_t> got;
    for (const auto & entry : sleep_manage::FileParameters(path, c.node)) {
      got[entry.first] = entry.second.get<int64_t>();
    }
    EXPECT_EQ(got, c.expected) << c.node;
  }
}

TEST_F(PlanFile, ReadsOnlyTheNodeNamesOfAListing)
{
  EXPECT_EQ(
    sleep_manage::ParseListing("/camera\n  /robot/lidar \r\nWARNING: a notice\n\n/planner"),
    (std::vector<std::string>{"/camera", "/robot/lidar", "/planner"}));
}

// Start-up without a graph: a listing decides which clients are managed; what is left out is
// shown in grey in both clusters, and each cluster ranks the clients by its own plan.
TEST_F(PlanFile, DrawsBothPlansWithWhatStartUpLeftOut)
{
  sleep_manage::PlanCheckRequest request;
  request.params_file = Write(
    "diamond.yaml",
    "sleep_manager:\n  ros__parameters:\n"
    "    client_nodes: [base, left, right, top, gone]\n"
    "    right:\n      allow_fail: true\n"
    "    constraint_node_list: [left, right, top]\n"
    "    constraint:\n      left: [base]\n      right: [base, gone]\n      top: [left, right]\n"
    "    resync_time: 5\n    wait_async_done: 5\n");
  request.listing = std::vector<std::string>{"/base", "/left", "/right", "/top", "/sleep_manager"};
  const sleep_manage::PlanCheck check = sleep_manage::CheckPlan(request);
  ASSERT_EQ(check.exit_status, 2);
  const auto clusters = test_support::ParseDotClusters(sleep_manage::PlanDot(check, "/"));
  ASSERT_EQ(clusters.size(), 2u);

  using Edges = std::set<std::pair<std::string, std::string>>;
  struct Expected
  {
    const char * cluster;
    const char * prefix;
    std::vector<std::set<std::string>> ranks;
    Edges held;
    Edges dropped;
  };
  const std::vector<Expected> expected = {
    {"cluster_wake_up",
     "wake-up:",
     {{"base"}, {"left", "right"}, {"top"}},
     {{"base", "left"}, {"base", "right"}, {"left", "top"}, {"right", "top"}},
     {{"gone", "right"}}},
    {"cluster_sleep",
     "sleep:",
     {{"top"}, {"left", "right"}, {"base"}},
     {{"left", "base"}, {"right", "base"}, {"top", "left"}, {"top", "right"}},
     {{"right", "gone"}}},
  };
  for (const auto & e : expected) {
    SCOPED_TRACE(e.cluster);
    ASSERT_EQ(clusters.count(e.cluster), 1u);
    const auto & cluster = clusters.at(e.cluster);
    const std::string prefix = e.prefix;
    const auto strip = [&prefix](const std::string & id) {
      EXPECT_EQ(id.rfind(prefix, 0), 0u) << id;
      return id.substr(prefix.size());
    };
    std::map<std::string, std::string> classes;
    for (const auto & node : cluster.nodes) {
      const auto found = node.second.find("class");
      classes[strip(node.first)] = found == node.second.end() ? "" : found->second;
    }
    EXPECT_EQ(
      classes,
      (std::map<std::string, std::string>{
        {"base", ""}, {"left", ""}, {"right", "allow_fail"}, {"top", ""}, {"gone", "dropped"}}));
    std::vector<std::set<std::string>> ranks;
    for (const auto & rank : cluster.ranks) {
      std::set<std::string> names;
      for (const auto & id : rank) {
        names.insert(strip(id));
      }
      ranks.push_back(names);
    }
    EXPECT_EQ(ranks, e.ranks);
    Edges held;
    Edges dropped;
    for (const auto & edge : cluster.edges) {
      const auto found = edge.second.find("class");
      const bool grey = found != edge.second.end() && found->second == "dropped";
      (grey ? dropped : held).emplace(strip(edge.first.first), strip(edge.first.second));
    }
    EXPECT_EQ(held, e.held);
    EXPECT_EQ(dropped, e.dropped);
  }
}

TEST_F(PlanFile, SaysWhyAFileCannotBeRead)
{
  sleep_manage::PlanCheckRequest request;
  request.params_file = dir_ + "/missing.yaml";
  sleep_manage::PlanCheck check = sleep_manage::CheckPlan(request);
  EXPECT_EQ(check.exit_status, 1);
  ASSERT_EQ(check.lines.size(), 1u);
  EXPECT_EQ(check.lines[0].level, LogLine::Level::kFatal);
  EXPECT_EQ(
    check.lines[0].text.rfind(
      "cannot read the parameter file " + request.params_file + ": Error opening YAML file", 0),
    0u)
    << check.lines[0].text;

  request.params_file = Write("mixed.yaml", "sleep_manager:\n  ros__parameters:\n    l: [1, a]\n");
  check = sleep_manage::CheckPlan(request);
  EXPECT_EQ(check.exit_status, 1);
  ASSERT_EQ(check.lines.size(), 1u);
  EXPECT_NE(check.lines[0].text.find("Sequence should be of same type"), std::string::npos)
    << check.lines[0].text;
}

}  // namespace
