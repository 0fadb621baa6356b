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

// Topic and service names of publishers, subscriptions, services and clients: validation,
// expansion and remap rules, with rclcpp's exceptions and texts. Built against real ROS 2 too,
// where it pins the behaviour the stand-in copies.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle_msgs/msg/transition_event.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/expand_topic_or_service_name.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp/version.h"

namespace
{

using GetState = lifecycle_msgs::srv::GetState;
using TransitionEvent = lifecycle_msgs::msg::TransitionEvent;

// Remap rules given to rclcpp::init, so they apply to every node that uses global arguments.
const std::vector<std::string> kGlobalArguments = {
  "names_test", "--ros-args",
  "-r",         "svc:=renamed_svc",
  "-r",         "topic:=/renamed_topic",
  "-r",         "rostopic://only_topic:=topic_renamed",
  "-r",         "rosservice://only_service:=service_renamed",
  "-r",         "my_node:for_my_node:=mine",
  "-r",         "/ns/abs:=rel",
  "-r",         "/ns/svc:=shadowed",
  "-r",         "deep/name:=~/deeper",
  "-r",         "~/priv:=/p"};

// Names as a node would take them: the kinds of entity and the name each reports.
enum class Kind
{
  service,
  client,
  publisher,
  subscription
};
constexpr Kind kAllKinds[] = {Kind::service, Kind::client, Kind::publisher, Kind::subscription};

const char * kind_name(Kind kind)
{
  switch (kind) {
    case Kind::service:
      return "service";
    case Kind::client:
      return "client";
    case Kind::publisher:
      return "publisher";
    default:
      return "subscription";
  }
}

bool is_service(Kind kind) { return kind == Kind::service || kind == Kind::client; }

/// Create one entity of this kind with this name on the node; the name it reports.
std::string create(Kind kind, rclcpp::Node & node, const std::string & name)
{
  switch (kind) {
    case Kind::service:
      return node
        .create_service<GetState>(
          name,
          [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response>) {})
        ->get_service_name();
    case Kind::client:
      return node.create_client<GetState>(name)->get_service_name();
    case Kind::publisher:
      return rclcpp::create_publisher<TransitionEvent>(node, name, rclcpp::QoS(10))
        ->get_topic_name();
    default:
      return node
        .create_subscription<TransitionEvent>(name, 10, [](TransitionEvent::ConstSharedPtr) {})
        ->get_topic_name();
  }
}

class NamesTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    std::vector<const char *> argv;
    for (const auto & argument : kGlobalArguments) {
      argv.push_back(argument.c_str());
    }
    rclcpp::init(static_cast<int>(argv.size()), argv.data());
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    node_ = std::make_shared<rclcpp::Node>("my_node", "/ns");
    root_node_ = std::make_shared<rclcpp::Node>("root_node", "/");
  }

  std::shared_ptr<rclcpp::Node> node_;       // /ns/my_node
  std::shared_ptr<rclcpp::Node> root_node_;  // /root_node
};

struct InvalidName
{
  std::string name;
  std::string reported;  // the name the exception shows: as given, or once expanded
  std::string message;
  size_t index;
};

const char * const kUnallowed =
  "topic name must not contain characters other than alphanumerics, '_', '~', '{', or '}'";

// For /ns/my_node. rcl checks the name as given first, then rmw the expanded one.
const std::vector<InvalidName> kInvalidNames = {
  {"invalid_service?", "invalid_service?", kUnallowed, 15},
  {"svc-dash", "svc-dash", kUnallowed, 3},
  {"svc name", "svc name", kUnallowed, 3},
  {"1svc", "1svc", "topic name token must not start with a number", 0},
  {"/a/1b", "/a/1b", "topic name token must not start with a number", 3},
  {"svc/", "svc/", "topic name must not end with a forward slash", 3},
  {"~bad", "~bad",
   "topic name must not have a tilde '~' that is not followed by a forward slash '/'", 1},
  {"a~b", "a~b", "topic name must not have tilde '~' unless it is the first character", 1},
  {"", "", "topic name must not be empty string", 0},
  {"{node", "{node", "topic name must not have unmatched (unbalanced) curly braces '{}'", 0},
  {"a}", "a}", "topic name must not have unmatched (unbalanced) curly braces '{}'", 1},
  {"{1a}", "{1a}", "substitution name must not start with a number", 1},
  {"{a/b}", "{a/b}",
   "substitution name must not contain characters other than alphanumerics or '_'", 2},
  {"a//b", "/ns/a//b", "topic name must not contain repeated '/'", 6},
  {std::string(244, 'c'), "/ns/" + std::string(244, 'c'),
   "topic length should not exceed '255U - 8U'", 246},
};

TEST_F(NamesTest, InvalidNamesThrowRclcppsNameErrors)
{
  for (const Kind kind : kAllKinds) {
    for (const auto & c : kInvalidNames) {
      SCOPED_TRACE(std::string(kind_name(kind)) + " '" + c.name + "'");
      try {
        create(kind, *node_, c.name);
        ADD_FAILURE() << "accepted";
      } catch (const rclcpp::exceptions::NameValidationError & e) {
        EXPECT_EQ(e.name_type, is_service(kind) ? "service name" : "topic name");
        EXPECT_EQ(e.name, c.reported);
        EXPECT_EQ(e.error_msg, c.message);
        EXPECT_EQ(e.invalid_index, c.index);
        const bool typed =
          is_service(kind)
            ? dynamic_cast<const rclcpp::exceptions::InvalidServiceNameError *>(&e) != nullptr
            : dynamic_cast<const rclcpp::exceptions::InvalidTopicNameError *>(&e) != nullptr;
        EXPECT_TRUE(typed) << e.what();
      }
    }
  }
}

TEST_F(NamesTest, NameErrorTextPointsAtTheProblem)
{
  try {
    create(Kind::client, *node_, "svc-dash");
    FAIL() << "accepted";
  } catch (const rclcpp::exceptions::InvalidServiceNameError & e) {
    EXPECT_STREQ(
      e.what(),
      "Invalid service name: topic name must not contain characters other than alphanumerics, "
      "'_', '~', '{', or '}':\n  'svc-dash'\n      ^\n");
  }
}

TEST_F(NamesTest, UnknownSubstitutionIsReportedAsUnexpectedlyValid)
{
  // rcl refuses the substitution, and rclcpp's explanation finds nothing wrong with the name.
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kind_name(kind));
    try {
      create(kind, *node_, "{unknown}/x");
      ADD_FAILURE() << "accepted";
    } catch (const rclcpp::exceptions::NameValidationError & e) {
      ADD_FAILURE() << e.what();
    } catch (const std::runtime_error & e) {
      EXPECT_STREQ(e.what(), "topic name unexpectedly valid");
    }
  }
}

struct Expansion
{
  std::string name;
  std::string in_ns;    // for /ns/my_node
  std::string at_root;  // for /root_node
};

const std::vector<Expansion> kExpansions = {
  {"{node}/x", "/ns/my_node/x", "/root_node/x"},
  {"x/{node}", "/ns/x/my_node", "/x/root_node"},
  {"{ns}/x", "/ns/x", ""},
  {"{namespace}/x", "/ns/x", ""},
  {"~", "/ns/my_node", "/root_node"},
  {"~/x", "/ns/my_node/x", "/root_node/x"},
  {"/abs", "/abs", "/abs"},
  {"rel/path", "/ns/rel/path", "/rel/path"},
};

TEST_F(NamesTest, NamesAreExpandedAsRclDoes)
{
  for (const Kind kind : kAllKinds) {
    for (const auto & c : kExpansions) {
      SCOPED_TRACE(std::string(kind_name(kind)) + " '" + c.name + "'");
      EXPECT_EQ(create(kind, *node_, c.name), c.in_ns);
      if (!c.at_root.empty()) {
        EXPECT_EQ(create(kind, *root_node_, c.name), c.at_root);
      }
    }
  }
}

TEST_F(NamesTest, NamespaceSubstitutionInTheRootNamespaceRepeatsTheSlash)
{
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kind_name(kind));
    try {
      create(kind, *root_node_, "{ns}/x");
      ADD_FAILURE() << "accepted";
    } catch (const rclcpp::exceptions::NameValidationError & e) {
      EXPECT_EQ(e.name, "//x");
      EXPECT_EQ(e.error_msg, "topic name must not contain repeated '/'");
      EXPECT_EQ(e.invalid_index, 1u);
    }
  }
}

TEST(ExpandTopicOrServiceName, ExpandsAndChecksTheNodeItIsGiven)
{
  EXPECT_EQ(rclcpp::expand_topic_or_service_name("{node}/x", "my_node", "/ns"), "/ns/my_node/x");
  EXPECT_EQ(rclcpp::expand_topic_or_service_name("~/x", "my_node", "/", true), "/my_node/x");
  EXPECT_THROW(
    rclcpp::expand_topic_or_service_name("svc?", "my_node", "/ns", true),
    rclcpp::exceptions::InvalidServiceNameError);
  EXPECT_THROW(
    rclcpp::expand_topic_or_service_name("a//b", "my_node", "/ns"),
    rclcpp::exceptions::InvalidTopicNameError);
  try {
    rclcpp::expand_topic_or_service_name("x", "1node", "/ns");
    ADD_FAILURE() << "accepted";
  } catch (const rclcpp::exceptions::InvalidNodeNameError & e) {
    EXPECT_EQ(e.error_msg, "node name must not start with a number");
  }
  try {
    rclcpp::expand_topic_or_service_name("x", "node", "ns");
    ADD_FAILURE() << "accepted";
  } catch (const rclcpp::exceptions::InvalidNamespaceError & e) {
    EXPECT_EQ(e.error_msg, "namespace must be absolute, it must lead with a '/'");
  }
}

/// Which node a remap case is checked on.
enum class Subject
{
  in_ns,
  local_rules,
  no_global,
  at_root
};

struct Remap
{
  Subject subject;
  std::string name;
  std::string service;  // what a service or client of that name is called
  std::string topic;    // what a publisher or subscription is called
};

// Against kGlobalArguments and, for local_rules, the node's own rules.
const std::vector<Remap> kRemaps = {
  {Subject::in_ns, "svc", "/ns/renamed_svc", "/ns/renamed_svc"},
  {Subject::in_ns, "topic", "/renamed_topic", "/renamed_topic"},
  {Subject::in_ns, "only_topic", "/ns/only_topic", "/ns/topic_renamed"},
  {Subject::in_ns, "only_service", "/ns/service_renamed", "/ns/only_service"},
  {Subject::in_ns, "for_my_node", "/ns/mine", "/ns/mine"},
  {Subject::in_ns, "abs", "/ns/rel", "/ns/rel"},
  {Subject::in_ns, "/ns/abs", "/ns/rel", "/ns/rel"},
  // The first rule that matches wins: svc:= before /ns/svc:=.
  {Subject::in_ns, "/ns/svc", "/ns/renamed_svc", "/ns/renamed_svc"},
  {Subject::in_ns, "deep/name", "/ns/my_node/deeper", "/ns/my_node/deeper"},
  {Subject::in_ns, "~/priv", "/p", "/p"},
  {Subject::in_ns, "other", "/ns/other", "/ns/other"},
  // The node's own rules come first; a node prefix names the node as renamed.
  {Subject::local_rules, "svc", "/ns/local_svc", "/ns/local_svc"},
  {Subject::local_rules, "topic", "/renamed_topic", "/renamed_topic"},
  {Subject::local_rules, "by_name", "/ns/by_new_name", "/ns/by_new_name"},
  {Subject::local_rules, "for_my_node", "/ns/for_my_node", "/ns/for_my_node"},
  {Subject::local_rules, "~/priv", "/p", "/p"},
  {Subject::no_global, "svc", "/ns/svc", "/ns/svc"},
  {Subject::no_global, "topic", "/ns/topic", "/ns/topic"},
  {Subject::at_root, "svc", "/renamed_svc", "/renamed_svc"},
  {Subject::at_root, "/ns/svc", "/shadowed", "/shadowed"},
  {Subject::at_root, "abs", "/abs", "/abs"},
  {Subject::at_root, "/ns/abs", "/rel", "/rel"},
  {Subject::at_root, "for_my_node", "/for_my_node", "/for_my_node"},
};

TEST_F(NamesTest, RemapRulesApplyToTheExpandedName)
{
  auto local_rules = std::make_shared<rclcpp::Node>(
    "my_node", "/ns",
    rclcpp::NodeOptions().arguments(
      {"--ros-args", "-r", "svc:=local_svc", "-r", "__node:=renamed_node", "-r",
       "renamed_node:by_name:=by_new_name", "-r", "my_node:by_name:=by_old_name"}));
  auto no_global = std::make_shared<rclcpp::Node>(
    "my_node", "/ns", rclcpp::NodeOptions().use_global_arguments(false));
  ASSERT_STREQ(local_rules->get_fully_qualified_name(), "/ns/renamed_node");
  auto node_for = [&](Subject subject) -> rclcpp::Node & {
    switch (subject) {
      case Subject::in_ns:
        return *node_;
      case Subject::local_rules:
        return *local_rules;
      case Subject::no_global:
        return *no_global;
      default:
        return *root_node_;
    }
  };
  for (const auto & c : kRemaps) {
    rclcpp::Node & node = node_for(c.subject);
    for (const Kind kind : kAllKinds) {
      SCOPED_TRACE(
        std::string(kind_name(kind)) + " '" + c.name + "' on " + node.get_fully_qualified_name());
      EXPECT_EQ(create(kind, node, c.name), is_service(kind) ? c.service : c.topic);
    }
  }
}

TEST_F(NamesTest, ResolveOnlyExpandsWhenAskedTo)
{
  auto base = node_->get_node_base_interface();
  EXPECT_EQ(base->resolve_topic_or_service_name("svc", true), "/ns/renamed_svc");
  EXPECT_EQ(base->resolve_topic_or_service_name("svc", true, true), "/ns/svc");
  EXPECT_EQ(base->resolve_topic_or_service_name("only_topic", false), "/ns/topic_renamed");
  EXPECT_EQ(base->resolve_topic_or_service_name("only_topic", true), "/ns/only_topic");
  try {
    base->resolve_topic_or_service_name("svc-dash", true);
    FAIL() << "accepted";
  } catch (const rclcpp::exceptions::RCLError & e) {
    // Jazzy's rcl names the broken rule where Humble's says only that the name is invalid.
#if RCLCPP_VERSION_GTE(28, 0, 0)
    const std::string reason =
      "topic name must not contain characters other than alphanumerics, '_', '~', '{', or '}'";
#else
    const std::string reason = "topic name is invalid";
#endif
    EXPECT_EQ(std::string(e.what()).rfind("failed to resolve name: " + reason + ", at ", 0), 0u)
      << e.what();
  }
}

TEST_F(NamesTest, ValidNameRemappedToAnInvalidOneFailsWithoutAnExplanation)
{
  rclcpp::Node node(
    "my_node", "/ns",
    rclcpp::NodeOptions().arguments({"--ros-args", "-r", "long:=" + std::string(250, 'a')}));
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kind_name(kind));
    try {
      create(kind, node, "long");
      ADD_FAILURE() << "accepted";
    } catch (const rclcpp::exceptions::RCLError & e) {
      EXPECT_EQ(
        std::string(e.what()),
        std::string("could not create ") + kind_name(kind) + ": error not set");
    }
  }
}

TEST_F(NamesTest, RemappedServiceAnswersUnderItsNewName)
{
  // The server is called "svc" by its code and /ns/renamed_svc by the rule; a client that
  // ignores the global rules reaches it under the new name only.
  auto server = node_->create_service<GetState>(
    "svc",
    [](const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> response) {
      response->current_state.label = "answered";
    });
  auto client_node = std::make_shared<rclcpp::Node>(
    "caller", "/ns", rclcpp::NodeOptions().use_global_arguments(false));
  auto renamed = client_node->create_client<GetState>("/ns/renamed_svc");
  auto original = client_node->create_client<GetState>("/ns/svc");
  rclcpp::executors::SingleThreadedExecutor executor;
  executor.add_node(node_);
  executor.add_node(client_node);
  ASSERT_TRUE(renamed->wait_for_service(std::chrono::seconds(10)));
  auto future = renamed->async_send_request(std::make_shared<GetState::Request>());
  ASSERT_EQ(
    executor.spin_until_future_complete(future, std::chrono::seconds(10)),
    rclcpp::FutureReturnCode::SUCCESS);
  EXPECT_EQ(future.get()->current_state.label, "answered");
  EXPECT_FALSE(original->service_is_ready());
}

}  // namespace
