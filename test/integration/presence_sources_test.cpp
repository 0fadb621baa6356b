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

// The two ways of looking for clients, the `ros2` tool and the manager's own graph view, give
// the same verdicts on the same graph.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "presence_cases.hpp"
#include "process_graph.hpp"
#include "rclcpp/rclcpp.hpp"
#include "sleep_manager/presence_probe.hpp"
#include "sleep_manager/sleep_manager.hpp"

namespace
{

using sleep_manage::PresenceProbe;

TEST(PresenceSources, ToolAndGraphGiveTheSameVerdicts)
{
  const char * argv[] = {"presence_sources_test"};
  rclcpp::init(1, argv);
  {
    // Nodes of this process, in the graph for both sources.
    std::vector<rclcpp::Node::SharedPtr> nodes;
    std::vector<std::string> names;
    for (const auto & node : test_support::PresenceGraph()) {
      nodes.push_back(std::make_shared<rclcpp::Node>(node.name, node.ns));
      names.push_back(node.FullName());
    }
    ASSERT_TRUE(test_support::WaitListed(names));
    // This build's tool first, as a sourced workspace has it.
    setenv("PATH", test_support::BuildPath().c_str(), 1);

    const auto & manager = nodes.back();
    for (const auto source : {PresenceProbe::Source::kCli, PresenceProbe::Source::kGraph}) {
      SCOPED_TRACE(source == PresenceProbe::Source::kCli ? "cli" : "graph");
      PresenceProbe probe(manager->get_node_graph_interface(), manager->get_logger());
      probe.SetSource(source);
      const auto listing = probe.RunningNodes();
      for (const auto & c : test_support::PresenceCases()) {
        const std::string wanted =
          sleep_manage::ResolveNodeName(c.name, test_support::kPresenceNamespace);
        EXPECT_EQ(std::find(listing.begin(), listing.end(), wanted) != listing.end(), c.present)
          << c.name;
      }
    }
  }
  rclcpp::shutdown();
}

}  // namespace
