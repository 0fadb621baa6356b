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

// The graph as the `ros2` substitute sees it: nodes from ros_discovery_info, endpoints from the
// DDS built-in topics, participants that leave.

#include <dds/dds.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_expect.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "process_harness.hpp"
#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using compat_test::demo_node;
using lifecycle_msgs::srv::GetState;
using rclcpp::detail::DdsGraph;
using rclcpp::detail::Guid;

namespace
{

class GraphTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"graph_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    node_ = std::make_shared<rclcpp::Node>("graph_test_local", "/local");
    graph_ = std::make_unique<DdsGraph>(
      node_->get_node_base_interface()->get_context()->get_dds()->participant());
  }

  std::set<std::string> node_names()
  {
    std::set<std::string> names;
    for (const auto & node : graph_->nodes()) {
      names.insert(node.fully_qualified_name());
    }
    return names;
  }

  /// Settles the graph until `done` holds, for at most `timeout`.
  template <typename Predicate>
  bool settle_until(Predicate done, std::chrono::seconds timeout = 20s)
  {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      graph_->settle(50ms, 2000ms, true);
      if (done()) {
        return true;
      }
    }
    return false;
  }

  static Guid guid_of(dds_entity_t entity)
  {
    dds_guid_t guid;
    EXPECT_EQ(dds_get_guid(entity, &guid), DDS_RETCODE_OK);
    Guid out;
    std::memcpy(out.data(), guid.v, out.size());
    return out;
  }

  rclcpp::Node::SharedPtr node_;
  std::unique_ptr<DdsGraph> graph_;
};

TEST_F(GraphTest, NodesOfOtherProcessesAppearWithTheirServicesAndLeaveWithThem)
{
  auto first = demo_node({"-r", "__node:=g1"});
  auto second = demo_node({"-r", "__node:=g2", "-r", "__ns:=/deep/ns"});
  const std::set<std::string> lifecycle_services{
    "change_state", "get_available_states", "get_available_transitions", "get_state",
    "get_transition_graph"};
  // A node is listed as soon as its participant announces it; its endpoints come one by one.
  const auto all_served = [&]() {
    for (const auto & node : graph_->nodes()) {
      if (node.fully_qualified_name() == "/deep/ns/g2") {
        const auto served = graph_->services_of_node(node);
        return std::all_of(
          lifecycle_services.begin(), lifecycle_services.end(),
          [&served](const std::string & name) { return served.count("/deep/ns/g2/" + name); });
      }
    }
    return false;
  };
  ASSERT_TRUE(settle_until([&]() { return node_names().count("/g1") && all_served(); }))
    << "seen: " << testing::PrintToString(node_names());
  EXPECT_TRUE(node_names().count("/local/graph_test_local"));

  for (const auto & node : graph_->nodes()) {
    if (node.fully_qualified_name() != "/deep/ns/g2") {
      continue;
    }
    EXPECT_EQ(node.node_namespace, "/deep/ns");
    EXPECT_EQ(node.node_name, "g2");
    const auto served = graph_->services_of_node(node);
    for (const auto & name : lifecycle_services) {
      EXPECT_EQ(served.count("/deep/ns/g2/" + name), 1u) << name;
    }
    EXPECT_EQ(
      served.at("/deep/ns/g2/get_state"), std::set<std::string>{"lifecycle_msgs/srv/GetState"});
    EXPECT_EQ(
      served.at("/deep/ns/g2/get_transition_graph"),
      std::set<std::string>{"lifecycle_msgs/srv/GetAvailableTransitions"});
  }
  EXPECT_EQ(graph_->services().count("/g1/change_state"), 1u);

  // A process that ends takes its node and its endpoints with it.
  first->terminate();
  EXPECT_TRUE(settle_until([this]() { return node_names().count("/g1") == 0; }));
  EXPECT_TRUE(node_names().count("/deep/ns/g2"));
  EXPECT_EQ(graph_->services().count("/g1/change_state"), 0u);
}

TEST_F(GraphTest, AParticipantBackAfterItsLeaseRanOutIsListedAgain)
{
  // A stopped process sends nothing, as a host behind a partition: once its lease (10 s) runs
  // out it leaves the graph, and when it goes on it announces its nodes once more.
  auto returning = demo_node({"-r", "__node:=returning"});
  auto listed = [this]() { return node_names().count("/returning") == 1; };
  ASSERT_TRUE(settle_until(listed));
  ASSERT_TRUE(returning->send_signal(SIGSTOP));
  const bool left = settle_until([&]() { return !listed(); }, 30s);
  ASSERT_TRUE(returning->send_signal(SIGCONT));
  ASSERT_TRUE(left) << "the lease of a stopped participant never ran out";
  EXPECT_TRUE(settle_until(listed, 10s)) << "seen: " << testing::PrintToString(node_names());
  EXPECT_EQ(graph_->services().count("/returning/change_state"), 1u);
}

TEST_F(GraphTest, OwnNodesAnnounceTheirEndpointsAndDropThemOnDestruction)
{
  auto service = node_->create_service<GetState>(
    "announced", [](std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response>) {});
  auto client = node_->create_client<GetState>("/elsewhere/get_state");
  auto extra = std::make_shared<rclcpp::Node>("short_lived", "/local");
  const Guid service_reader = guid_of(service->get_reader());
  const Guid client_reader = guid_of(client->get_reader());

  auto readers_of = [this](const std::string & fqn) {
    for (const auto & node : graph_->nodes()) {
      if (node.fully_qualified_name() == fqn) {
        return std::set<Guid>(node.readers.begin(), node.readers.end());
      }
    }
    return std::set<Guid>{};
  };
  ASSERT_TRUE(settle_until([&]() {
    const auto readers = readers_of("/local/graph_test_local");
    return readers.count(service_reader) && readers.count(client_reader) &&
           node_names().count("/local/short_lived");
  }));
  // Both ends of a service show in the graph-wide list, the server's alone in the node's.
  EXPECT_EQ(graph_->services().count("/local/announced"), 1u);
  EXPECT_EQ(graph_->services().count("/elsewhere/get_state"), 1u);
  for (const auto & node : graph_->nodes()) {
    if (node.fully_qualified_name() == "/local/graph_test_local") {
      const auto served = graph_->services_of_node(node);
      EXPECT_EQ(served.count("/local/announced"), 1u);
      EXPECT_EQ(served.count("/elsewhere/get_state"), 0u);
    }
  }

  client.reset();
  extra.reset();
  EXPECT_TRUE(settle_until([&]() {
    return readers_of("/local/graph_test_local").count(client_reader) == 0 &&
           node_names().count("/local/short_lived") == 0;
  }));
  EXPECT_EQ(readers_of("/local/graph_test_local").count(service_reader), 1u);
}

// Endpoints made and destroyed in a burst: the node list peers end up with is the last one,
// however the changes were gathered into samples.
TEST_F(GraphTest, ABurstOfEndpointChangesEndsWithTheLastNodeList)
{
  std::vector<rclcpp::Client<GetState>::SharedPtr> clients;
  for (int i = 0; i < 60; ++i) {
    clients.push_back(node_->create_client<GetState>("/burst/c" + std::to_string(i)));
  }
  std::set<Guid> kept;
  std::set<Guid> dropped;
  for (size_t i = 0; i < clients.size(); ++i) {
    (i % 2 == 0 ? kept : dropped).insert(guid_of(clients[i]->get_reader()));
  }
  for (size_t i = 1; i < clients.size(); i += 2) {
    clients[i].reset();
  }
  auto readers = [this]() {
    const auto * node = graph_->find_node("graph_test_local", "/local");
    return node ? std::set<Guid>(node->readers.begin(), node->readers.end()) : std::set<Guid>{};
  };
  EXPECT_TRUE(settle_until([&]() {
    const auto now = readers();
    return std::includes(now.begin(), now.end(), kept.begin(), kept.end()) &&
           std::none_of(
             dropped.begin(), dropped.end(), [&now](const Guid & g) { return now.count(g) != 0; });
  }));
}

// A lookup by name finds what nodes() lists, the root namespace written either way.
TEST_F(GraphTest, NodesAreFoundByNameAndNamespace)
{
  auto root = std::make_shared<rclcpp::Node>("graph_test_root");
  auto similar = std::make_shared<rclcpp::Node>("graph_test_local", "/local/deeper");
  ASSERT_TRUE(settle_until([&]() {
    return node_names().count("/graph_test_root") &&
           node_names().count("/local/deeper/graph_test_local");
  }));
  struct Case
  {
    const char * name;
    const char * node_namespace;
    const char * found;  // its full name, or null
  };
  const Case cases[] = {
    {"graph_test_local", "/local", "/local/graph_test_local"},
    {"graph_test_local", "/local/deeper", "/local/deeper/graph_test_local"},
    {"graph_test_local", "/", nullptr},
    {"graph_test_local", "/loc", nullptr},
    {"graph_test_root", "/", "/graph_test_root"},
    {"graph_test_root", "", "/graph_test_root"},
    {"graph_test_roo", "/", nullptr},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(std::string(c.node_namespace) + " " + c.name);
    const auto * node = graph_->find_node(c.name, c.node_namespace);
    if (c.found == nullptr) {
      EXPECT_EQ(node, nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->fully_qualified_name(), c.found);
    }
  }
  std::vector<std::string> visited;
  graph_->for_each_node(
    [&visited](const auto & node) { visited.push_back(node.fully_qualified_name()); });
  std::vector<std::string> listed;
  for (const auto & node : graph_->nodes()) {
    listed.push_back(node.fully_qualified_name());
  }
  EXPECT_EQ(visited, listed);
}

// Questions by node from many threads at once, as a manager's clients ask before their calls,
// while discovery keeps rewriting the graph: no answer misses what the node serves.
TEST_F(GraphTest, QuestionsByNodeFromManyThreadsWhileTheGraphChanges)
{
  auto steady = std::make_shared<rclcpp::Node>("graph_test_steady", "/local");
  auto service = steady->create_service<GetState>(
    "~/probe",
    [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response>) {});
  const auto graph = node_->get_node_graph_interface();
  auto served = [&graph]() {
    try {
      return graph->get_service_names_and_types_by_node("graph_test_steady", "/local")
               .count("/local/graph_test_steady/probe") == 1;
    } catch (const std::exception &) {
      return false;  // the node is not in the graph
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!served() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(served());

  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::atomic<int> missed{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 8; ++t) {
    askers.emplace_back([&]() {
      while (!stop.load()) {
        missed += served() ? 0 : 1;
        ++asked;
      }
    });
  }
  // Each new client changes this participant's node list, which the graph takes in whole.
  auto churn = std::make_shared<rclcpp::Node>("graph_test_churn", "/local");
  std::vector<rclcpp::Client<GetState>::SharedPtr> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(churn->create_client<GetState>("churn" + std::to_string(i)));
    std::this_thread::sleep_for(25ms);
  }
  stop = true;
  for (auto & asker : askers) {
    asker.join();
  }
  EXPECT_GT(asked.load(), 8);
  EXPECT_EQ(missed.load(), 0);
}

TEST(GraphNames, ServiceTopicsAndTypesDemangleAsRmwDdsCommon)
{
  const std::vector<std::pair<std::string, std::string>> topics{
    {"rq/n/get_stateRequest", "/n/get_state"},
    {"rr/robot/drive/change_stateReply", "/robot/drive/change_state"},
    {"rq/n/get_stateReply", ""},
    {"rr/n/get_stateRequest", ""},
    {"rt/chatter", ""},
    {"ros_discovery_info", ""},
  };
  for (const auto & t : topics) {
    EXPECT_EQ(DdsGraph::service_name_from_topic(t.first), t.second) << t.first;
  }
  const std::vector<std::pair<std::string, std::string>> types{
    {"lifecycle_msgs::srv::dds_::GetState_Request_", "lifecycle_msgs/srv/GetState"},
    {"lifecycle_msgs::srv::dds_::GetAvailableTransitions_Response_",
     "lifecycle_msgs/srv/GetAvailableTransitions"},
    {"rcl_interfaces::srv::dds_::SetParameters_Request_", "rcl_interfaces/srv/SetParameters"},
    {"lifecycle_msgs::msg::dds_::State_", ""},
    {"lifecycle_msgs::srv::dds_::GetState_", ""},
    {"::srv::dds_::X_Request_", ""},
  };
  for (const auto & t : types) {
    EXPECT_EQ(DdsGraph::service_type_from_dds_type(t.first), t.second) << t.first;
  }
}

}  // namespace
