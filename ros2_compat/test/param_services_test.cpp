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

// The parameter services of every node, asked directly and through `ros2 param`. The expected
// answers and texts are those of real Humble (rclcpp 16.0.11, ros2cli 0.18.11) for a node
// that declares the same parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "background_spinner.hpp"
#include "cli_expect.hpp"
#include "process_harness.hpp"
#include "rcl_interfaces/srv/get_parameter_types.hpp"
#include "rcl_interfaces/srv/get_parameters.hpp"
#include "rcl_interfaces/srv/list_parameters.hpp"
#include "rcl_interfaces/srv/set_parameters.hpp"
#include "rcl_interfaces/srv/set_parameters_atomically.hpp"
#include "rclcpp/detail/parameter_type_support.hpp"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;

namespace
{

namespace srv = rcl_interfaces::srv;
using compat_test::Expect;
using compat_test::expect_all;
using compat_test::ros2;
using rcl_interfaces::msg::ParameterDescriptor;
using rcl_interfaces::msg::ParameterType;

// GoogleTest calls SetUp before the first test and TearDown after the last, so one rclcpp::init
// covers the whole run. Nodes cannot be made before init, which is why this sits in an environment
// and not in the fixture, whose own SetUp runs anew for each test.
class RosEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    // Only a program name is passed, so no remap rule or parameter override reaches the nodes
    // through the global arguments.
    const char * argv[] = {"param_services_test"};
    rclcpp::init(1, argv);
  }
  void TearDown() override { rclcpp::shutdown(); }
};

// The initializer runs before main, in time for the environment to be registered when the tests
// start; the variable exists only to trigger that call. GoogleTest takes ownership of the object
// and deletes it, so it must not be deleted here.
const auto * const kRosEnvironment = ::testing::AddGlobalTestEnvironment(new RosEnvironment);

/// Four nodes: /refparams with parameters of every kind, /unspun that no executor spins,
/// /noservices without parameter services, /robot/undeclared that takes undeclared names.
class ParamServicesTest : public ::testing::Test
{
protected:
  // Makes fresh nodes for each test, so a value set in one test never shows in the next. Many
  // expected texts and counts below are derived from these declarations: adding, renaming or
  // retyping a parameter of /refparams also changes kListed and the depth check in
  // ServicesAnswerAsRclcpp.
  void SetUp() override
  {
    node_ = std::make_shared<rclcpp::Node>("refparams");
    node_->declare_parameter("flag", false);
    ParameterDescriptor d;
    d.description = "how many";
    // The range is a sequence that holds one element at most, and an empty one means no limit.
    // With 0 to 10 in steps of 2, the values 4, 6 and 8 used by the tests pass, 5 falls between
    // two steps, and 0x10, which is 16, lies above the end.
    d.integer_range.resize(1);
    d.integer_range[0].from_value = 0;
    d.integer_range[0].to_value = 10;
    d.integer_range[0].step = 2;
    node_->declare_parameter("count", 4, d);
    // The descriptor is reused, so it is reset here; otherwise the description and the integer
    // range of "count" would carry over to "ratio".
    d = ParameterDescriptor();
    // The step keeps its default of zero, which allows any value between the bounds. That is why
    // the description of "ratio" has no "Step" line while that of "stepped" has one.
    d.floating_point_range.resize(1);
    d.floating_point_range[0].from_value = 0.0;
    d.floating_point_range[0].to_value = 1.0;
    node_->declare_parameter("ratio", 0.5, d);
    // No reset this time: the same range element is kept and its three fields are overwritten. The
    // initial 2.0 fits, being seven steps of 0.5 above -1.5.
    d.floating_point_range[0].from_value = -1.5;
    d.floating_point_range[0].to_value = 100.0;
    d.floating_point_range[0].step = 0.5;
    node_->declare_parameter("stepped", 2.0, d);
    d = ParameterDescriptor();
    // Read-only still lets the declaration give the first value; it is later sets that are
    // refused, so "abc" must survive the tests that try to change it.
    d.read_only = true;
    d.additional_constraints = "letters only";
    node_->declare_parameter("name", std::string("abc"), d);
    node_->declare_parameter("bytes", std::vector<uint8_t>{1, 2, 255});
    node_->declare_parameter("bools", std::vector<bool>{true, false});
    node_->declare_parameter("ints", std::vector<int64_t>{1, -2, 3});
    // The values exercise Python's float formatting: it uses an exponent from 1e16 upwards and
    // below 1e-4, giving 1e+16 and 1e-05, prints 123.456 plainly, and keeps the sign of -0.0.
    node_->declare_parameter("doubles", std::vector<double>{1.0, 2.5, 1e-05, 1e16, 123.456, -0.0});
    // The apostrophe makes Python quote the last string with double quotes, while the other two
    // get single ones.
    node_->declare_parameter("strings", std::vector<std::string>{"a", "b c", "it's"});
    // An empty array still has a type. Python prints it as array('q') with no list inside, which
    // differs from the output for an array with elements.
    node_->declare_parameter("empty_ints", std::vector<int64_t>{});
    // Dots divide a name into prefixes: this one lies under "nested", and the next under both
    // "nested" and "nested.deep". The list calls with a prefix or a depth rely on the two.
    node_->declare_parameter("nested.inner", 1);
    node_->declare_parameter("nested.deep.x", std::string("x"));
    // Declared by type alone, with no default. The parameter is listed and described as an
    // integer, yet reading it yields NOT_SET until a set gives it a value.
    node_->declare_parameter("uninit", rclcpp::ParameterType::PARAMETER_INTEGER);
    d = ParameterDescriptor();
    // Without dynamic typing a parameter keeps the type it was declared with. This flag lets the
    // set test take "dyn" from integer to string, to string array and to double.
    d.dynamic_typing = true;
    node_->declare_parameter("dyn", rclcpp::ParameterValue(1), d);
    node_->declare_parameter("big", 1e300);
    // A double with a whole value must print as 100.0, so that it can be told from an integer.
    node_->declare_parameter("whole", 100.0);

    unspun_ = std::make_shared<rclcpp::Node>("unspun");
    unspun_->declare_parameter("x", 1);
    // The node joins the graph but offers none of the parameter services, so a CLI call finds the
    // node and then waits in vain for its service.
    quiet_ = std::make_shared<rclcpp::Node>(
      "noservices", rclcpp::NodeOptions().start_parameter_services(false));
    quiet_->declare_parameter("x", 1);
    // On this node an unknown name is not an error: reading it gives a NOT_SET value in place of
    // an empty answer, and setting it creates the parameter.
    open_ = std::make_shared<rclcpp::Node>(
      "undeclared", "/robot", rclcpp::NodeOptions().allow_undeclared_parameters(true));
    open_->declare_parameter("x", 1);

    // unspun_ is left out of the executor. Its services exist and can be discovered, but requests
    // to them stay queued; adding it here would break the tests that expect no answer from it.
    executor_.add_node(node_);
    executor_.add_node(quiet_);
    executor_.add_node(open_);
    // Started last, once the parameters are declared and the nodes added, so no request is served
    // from a half-prepared node.
    spinner_ = std::make_unique<test_support::BackgroundSpinner>(executor_);
  }

  void TearDown() override
  {
    // The spinner goes first, so the nodes are not taken out of an executor that it still uses.
    spinner_.reset();
    executor_.remove_node(node_);
    executor_.remove_node(quiet_);
    executor_.remove_node(open_);
  }

  rclcpp::Node::SharedPtr node_, unspun_, quiet_, open_;
  rclcpp::executors::SingleThreadedExecutor executor_;
  // Declared after the executor and the nodes because members are destroyed in reverse order: the
  // spinner goes before the executor it refers to, and the executor before its nodes.
  std::unique_ptr<test_support::BackgroundSpinner> spinner_;
};

/// The lines of `text` that start with `prefix`.
std::string lines_starting(const std::string & text, const std::string & prefix)
{
  std::istringstream in(text);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. Each kept line gets a newline, even if the last one in the text had none, and
    // no match gives an empty string.
    if (line.rfind(prefix, 0) == 0) {
      out += line + "\n";
    }
  }
  return out;
}

/// A call from a node of its own, spun only for the call, so that no executor outlives it.
template <typename ServiceT>
typename ServiceT::Response::SharedPtr call(
  const std::string & service, typename ServiceT::Request::SharedPtr request)
{
  // Each call makes its own node and client. The node is not in the fixture's executor, so
  // spinning it here does not clash with the background spinner, which serves the other end of the
  // call.
  auto caller = std::make_shared<rclcpp::Node>("caller");
  auto client = caller->create_client<ServiceT>(service);
  // The fatal ASSERT macros need a function that returns void. This one returns the response, so a
  // failure is recorded, with the service name, and the call goes on.
  EXPECT_TRUE(client->wait_for_service(20s)) << service;
  auto future = client->async_send_request(request);
  EXPECT_EQ(
    rclcpp::spin_until_future_complete(caller, future.future, 20s),
    rclcpp::FutureReturnCode::SUCCESS)
    << service;
  return future.get();
}

// The output of "param list" for /refparams, sorted by name: the seventeen parameters declared in
// SetUp and use_sim_time, which rclcpp declares on each node itself. "uninit" is among them
// although it has no value.
const char * const kListed =
  "  big\n  bools\n  bytes\n  count\n  doubles\n  dyn\n  empty_ints\n  flag\n  ints\n  name\n"
  "  nested.deep.x\n  nested.inner\n  ratio\n  stepped\n  strings\n  uninit\n  use_sim_time\n"
  "  whole\n";

// Runs the CLI until the three serving nodes are fully listed or 30 seconds have passed, then
// checks the last output. The comparisons after the loop repeat the condition, so that a timeout
// shows which lines are missing.
TEST_F(ParamServicesTest, EveryNodeServesTheSixUnlessToldNot)
{
  const std::string six =
    "/describe_parameters [rcl_interfaces/srv/DescribeParameters]\n"
    "/get_parameter_types [rcl_interfaces/srv/GetParameterTypes]\n"
    "/get_parameters [rcl_interfaces/srv/GetParameters]\n"
    "/list_parameters [rcl_interfaces/srv/ListParameters]\n"
    "/set_parameters [rcl_interfaces/srv/SetParameters]\n"
    "/set_parameters_atomically [rcl_interfaces/srv/SetParametersAtomically]\n";
  // Puts the node's name before each of the six lines: "/unspun" and "/get_parameters [...]"
  // become "/unspun/get_parameters [...]". The result ends each line as lines_starting does, so
  // the two strings can be compared directly.
  auto with_prefix = [&six](const std::string & node) {
    std::string out;
    std::istringstream in(six);
    std::string line;
    while (std::getline(in, line)) {
      out += node + line + "\n";
    }
    return out;
  };
  // The nodes are new to the graph: a daemon, as ros2cli's, lists their services once it has
  // discovered them, on a busy machine some time after they were made.
  const std::vector<std::string> serving = {"/refparams", "/robot/undeclared", "/unspun"};
  auto all_listed = [&](const std::string & out) {
    return std::all_of(serving.begin(), serving.end(), [&](const std::string & node) {
      // The slash after the name keeps out services of another node whose name merely begins the
      // same way. Equality also demands the order of the six lines and rejects an additional
      // service under that node.
      return lines_starting(out, node + "/") == with_prefix(node);
    });
  };
  test_support::CommandResult listed;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The body runs at least once, so "listed" holds a real result when it is checked. The deadline
  // is looked at only between runs, so the last command may end after it.
  do {
    listed = ros2({"service", "list", "-t"});
  } while (!all_listed(listed.out) && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(lines_starting(listed.out, "/refparams/"), with_prefix("/refparams"));
  EXPECT_EQ(lines_starting(listed.out, "/robot/undeclared/"), with_prefix("/robot/undeclared"));
  // Served by a node no executor spins, too: it is there, it just never answers.
  EXPECT_EQ(lines_starting(listed.out, "/unspun/"), with_prefix("/unspun"));
  // lines_starting returns an empty string when nothing matches, so this asserts that no service
  // at all is listed under /noservices.
  EXPECT_EQ(lines_starting(listed.out, "/noservices/"), "");
}

// Checks the commands that only read, so the values are those from SetUp throughout. The same
// unknown name is asked of two nodes, since /refparams gives no value while /robot/undeclared
// gives one that is NOT_SET, and the CLI treats these differently in text, stream and exit status.
TEST_F(ParamServicesTest, GetListDescribePrintWhatRos2Prints)
{
  // Each row holds the arguments, the expected stdout, the expected stderr and the exit status.
  // The filter n.* has to match from the start of a name: "ints" and "uninit" contain an n but are
  // not listed.
  expect_all({
    {{"param", "get", "/refparams", "flag"}, "Boolean value is: False\n", "", 0},
    {{"param", "get", "/refparams", "count"}, "Integer value is: 4\n", "", 0},
    {{"param", "get", "/refparams", "ratio"}, "Double value is: 0.5\n", "", 0},
    {{"param", "get", "/refparams", "name"}, "String value is: abc\n", "", 0},
    {{"param", "get", "/refparams", "bytes"},
     "Byte values are: [b'\\x01', b'\\x02', b'\\xff']\n",
     "",
     0},
    {{"param", "get", "/refparams", "bools"}, "Boolean values are: [True, False]\n", "", 0},
    {{"param", "get", "/refparams", "ints"}, "Integer values are: array('q', [1, -2, 3])\n", "", 0},
    {{"param", "get", "/refparams", "doubles"},
     "Double values are: array('d', [1.0, 2.5, 1e-05, 1e+16, 123.456, -0.0])\n",
     "",
     0},
    {{"param", "get", "/refparams", "strings"},
     "String values are: ['a', 'b c', \"it's\"]\n",
     "",
     0},
    {{"param", "get", "/refparams", "empty_ints"}, "Integer values are: array('q')\n", "", 0},
    {{"param", "get", "/refparams", "big"}, "Double value is: 1e+300\n", "", 0},
    {{"param", "get", "/refparams", "whole"}, "Double value is: 100.0\n", "", 0},
    {{"param", "get", "/refparams", "use_sim_time"}, "Boolean value is: False\n", "", 0},
    // Declared by type and never given a value: the node answers NOT_SET.
    {{"param", "get", "/refparams", "uninit"}, "Parameter not set.\n", "", 0},
    {{"param", "get", "/refparams", "uninit", "--hide-type"}, "None\n", "", 0},
    {{"param", "get", "refparams", "ints", "--hide-type"}, "array('q', [1, -2, 3])\n", "", 0},
    // Undeclared: no value at all, and exit status 1.
    {{"param", "get", "/refparams", "nope"}, "", "Parameter not set\n", 1},
    {{"param", "get", "/robot/undeclared", "nope"}, "Parameter not set.\n", "", 0},
    {{"param", "list", "/refparams"}, kListed, "", 0},
    {{"param", "list", "/refparams", "--filter", "n.*"},
     "  name\n  nested.deep.x\n  nested.inner\n",
     "",
     0},
    {{"param", "list", "/refparams", "--param-prefixes", "nested"},
     "  nested.deep.x\n  nested.inner\n",
     "",
     0},
    {{"param", "list", "/robot/undeclared", "--param-type"},
     "  use_sim_time (type: boolean)\n  x (type: integer)\n",
     "",
     0},
    {{"param", "list", "/noservices"}, "", "", 0},
    // Every node with the service, in the order of their names; the unspun one never answers.
    {{"param", "list"},
     std::string("/refparams:\n") + kListed + "/robot/undeclared:\n  use_sim_time\n  x\n",
     "Exception while calling service of node '/unspun': None\n",
     0},
    {{"param", "describe", "/refparams", "flag", "count", "ratio", "stepped", "name"},
     "Parameter name: flag\n  Type: boolean\n  Constraints:\n"
     "Parameter name: count\n  Type: integer\n  Description: how many\n  Constraints:\n"
     "    Min value: 0\n    Max value: 10\n    Step: 2\n"
     "Parameter name: ratio\n  Type: double\n  Constraints:\n"
     "    Min value: 0.0\n    Max value: 1.0\n"
     "Parameter name: stepped\n  Type: double\n  Constraints:\n"
     "    Min value: -1.5\n    Max value: 100.0\n    Step: 0.5\n"
     "Parameter name: name\n  Type: string\n  Constraints:\n    Read only: true\n"
     "    Additional constraints: letters only\n",
     "",
     0},
    {{"param", "describe", "/refparams", "bytes", "doubles", "uninit", "dyn"},
     "Parameter name: bytes\n  Type: byte array\n  Constraints:\n"
     "Parameter name: doubles\n  Type: double array\n  Constraints:\n"
     "Parameter name: uninit\n  Type: integer\n  Constraints:\n"
     "Parameter name: dyn\n  Type: integer\n  Constraints:\n",
     "",
     0},
    // One undeclared name and the node describes none.
    {{"param", "describe", "/refparams", "count", "nope"}, "", "", 0},
    {{"param", "describe", "/robot/undeclared", "nope", "x"},
     "Parameter name: nope\n  Type: not set\n  Constraints:\n"
     "Parameter name: x\n  Type: integer\n  Constraints:\n",
     "",
     0},
  });
}

// The rows build on one another: a get reads what the set before it stored, and "dyn" changes type
// several times. Keep their order when adding rows. A refused set must leave the old value, which
// the checks on the nodes at the end confirm for "count" and "name".
TEST_F(ParamServicesTest, SetReportsRefusalsOnStderrAndStillExitsZero)
{
  const std::string ok = "Set parameter successful\n";
  // Some readings are surprising. In YAML 1.1, 1:30 is a base-60 integer, 1 * 60 + 30 = 90, and
  // 1e5 is a string because a float needs a dot. In Python True is also an int, so [true, 1]
  // becomes the integers 1 and 1. An empty list passes the first element check, the one for bool,
  // and [1, 2.0] is neither all int nor all float, so it is sent as a string.
  expect_all({
    {{"param", "set", "/refparams", "flag", "true"}, ok, "", 0},
    {{"param", "get", "/refparams", "flag"}, "Boolean value is: True\n", "", 0},
    {{"param", "set", "/refparams", "flag", "1"},
     "",
     "Setting parameter failed: Wrong parameter type, parameter {flag} is of type {bool}, "
     "setting it to {integer} is not allowed.\n",
     0},
    {{"param", "set", "/refparams", "count", "6"}, ok, "", 0},
    {{"param", "set", "/refparams", "count", "5"},
     "",
     "Setting parameter failed: Parameter {count} doesn't comply with integer range.\n",
     0},
    {{"param", "set", "/refparams", "count", "0x10"},
     "",
     "Setting parameter failed: Parameter {count} doesn't comply with integer range.\n",
     0},
    {{"param", "set", "/refparams", "ratio", "2.5"},
     "",
     "Setting parameter failed: Parameter {ratio} doesn't comply with floating point range.\n",
     0},
    {{"param", "set", "/refparams", "name", "xyz"},
     "",
     "Setting parameter failed: parameter 'name' cannot be set because it is read-only\n",
     0},
    {{"param", "set", "/refparams", "nope", "1"},
     "",
     "Setting parameter failed: parameter 'nope' cannot be set because it was not declared\n",
     0},
    // The value's type is guessed from its YAML reading, as PyYAML reads it.
    {{"param", "set", "/refparams", "ints", "[true, 1]"}, ok, "", 0},
    {{"param", "get", "/refparams", "ints"}, "Integer values are: array('q', [1, 1])\n", "", 0},
    {{"param", "set", "/refparams", "ints", "[]"},
     "",
     "Setting parameter failed: Wrong parameter type, parameter {ints} is of type "
     "{integer_array}, setting it to {bool_array} is not allowed.\n",
     0},
    {{"param", "set", "/refparams", "doubles", "[1, 2.0]"},
     "",
     "Setting parameter failed: Wrong parameter type, parameter {doubles} is of type "
     "{double_array}, setting it to {string} is not allowed.\n",
     0},
    {{"param", "set", "/refparams", "dyn", "1:30"}, ok, "", 0},
    {{"param", "get", "/refparams", "dyn"}, "Integer value is: 90\n", "", 0},
    {{"param", "set", "/refparams", "dyn", "1e5"}, ok, "", 0},
    {{"param", "get", "/refparams", "dyn"}, "String value is: 1e5\n", "", 0},
    {{"param", "describe", "/refparams", "dyn"},
     "Parameter name: dyn\n  Type: string\n  Constraints:\n",
     "",
     0},
    {{"param", "set", "/refparams", "dyn", "[a, 'b']"}, ok, "", 0},
    {{"param", "get", "/refparams", "dyn"}, "String values are: ['a', 'b']\n", "", 0},
    {{"param", "set", "/refparams", "dyn", "-1.5"}, ok, "", 0},
    {{"param", "get", "/refparams", "dyn"}, "Double value is: -1.5\n", "", 0},
    {{"param", "set", "/refparams", "uninit", "3"}, ok, "", 0},
    {{"param", "get", "/refparams", "uninit"}, "Integer value is: 3\n", "", 0},
    {{"param", "set", "/robot/undeclared", "nope", "2.5"}, ok, "", 0},
    {{"param", "get", "/robot/undeclared", "nope"}, "Double value is: 2.5\n", "", 0},
  });
  // What the CLI set is what the node holds.
  EXPECT_EQ(node_->get_parameter("count").as_int(), 6);
  // The refused "xyz" left the read-only value as declared.
  EXPECT_EQ(node_->get_parameter("name").as_string(), "abc");
  // Nothing declared "nope" in SetUp; the set through the CLI created it, as a double.
  EXPECT_EQ(open_->get_parameter("nope").as_double(), 2.5);
}

// Separates two kinds of failure by exit status: 1 when the command ran but found no node or no
// service, and 2 when the arguments themselves were rejected before any node was asked.
TEST_F(ParamServicesTest, MissingNodesServicesAndArguments)
{
  // Python's argparse prints this usage text on stderr ahead of its error line, and its line
  // breaks and indentation are part of the comparison.
  const std::string describe_usage =
    "usage: ros2 param describe [-h] [--spin-time SPIN_TIME] [-s] [--no-daemon]\n"
    "                           [--include-hidden-nodes]\n"
    "                           node_name parameter_names [parameter_names ...]\n";
  expect_all({
    {{"param", "list", "/missing"}, "", "Node not found\n", 1},
    {{"param", "get", "/missing", "x"}, "", "Node not found\n", 1},
    {{"param", "set", "/missing", "x", "1"}, "", "Node not found\n", 1},
    {{"param", "describe", "/missing", "x"}, "", "Node not found\n", 1},
    // The node is there but serves nothing: five seconds, then this.
    {{"param", "get", "/noservices", "x"}, "", "Wait for service timed out\n", 1},
    {{"param", "describe", "/refparams"},
     "",
     describe_usage + "ros2 param describe: error: the following arguments are required: "
                      "parameter_names\n",
     2},
  });
}

// Calls the services without the CLI, to see types, result lists and reasons that the commands do
// not print. The background spinner answers while call() waits. The parts share one node, so
// "count" goes from 4 to 8 on the way and "flag" has to stay false to the end.
TEST_F(ParamServicesTest, ServicesAnswerAsRclcpp)
{
  auto types = std::make_shared<srv::GetParameterTypes::Request>();
  types->names = {"flag", "uninit", "doubles"};
  // The types of the values: one not set yet has none, whatever its descriptor says.
  EXPECT_EQ(
    call<srv::GetParameterTypes>("/refparams/get_parameter_types", types)->types,
    (std::vector<uint8_t>{
      // The types come back in the order of the names asked for: "flag", "uninit", "doubles".
      ParameterType::PARAMETER_BOOL, ParameterType::PARAMETER_NOT_SET,
      ParameterType::PARAMETER_DOUBLE_ARRAY}));
  // One undeclared name empties the whole answer.
  types->names = {"flag", "nope"};
  EXPECT_TRUE(call<srv::GetParameterTypes>("/refparams/get_parameter_types", types)->types.empty());

  auto list = std::make_shared<srv::ListParameters::Request>();
  // Depth 1 admits only names without a dot. Of the eighteen in kListed, "nested.inner" and
  // "nested.deep.x" drop out, which leaves sixteen.
  list->depth = 1;
  const auto shallow = call<srv::ListParameters>("/refparams/list_parameters", list);
  EXPECT_EQ(shallow->result.names.size(), 16u);
  // Prefixes are taken from the names returned, and none of these sixteen has a dot.
  EXPECT_TRUE(shallow->result.prefixes.empty());
  // The recursive depth lifts the limit, so the prefix alone selects the names.
  list->depth = srv::ListParameters::Request::DEPTH_RECURSIVE;
  list->prefixes = {"nested"};
  const auto nested = call<srv::ListParameters>("/refparams/list_parameters", list);
  EXPECT_EQ(nested->result.names, (std::vector<std::string>{"nested.deep.x", "nested.inner"}));
  // A prefix is the part of a returned name before its last dot, reported in the order the names
  // are met: "nested.deep.x" gives "nested.deep" first, then "nested.inner" gives "nested".
  EXPECT_EQ(nested->result.prefixes, (std::vector<std::string>{"nested.deep", "nested"}));

  // One result per parameter, each set on its own.
  auto set = std::make_shared<srv::SetParameters::Request>();
  // One accepted entry followed by three refused for different reasons: not declared, wrong type
  // and read-only. "count" appears twice, so that the later refusal can be shown to leave the
  // earlier success in place.
  set->parameters.resize(4);
  set->parameters[0].name = "count";
  set->parameters[0].value.type = ParameterType::PARAMETER_INTEGER;
  set->parameters[0].value.integer_value = 8;
  set->parameters[1].name = "nope";
  set->parameters[1].value.type = ParameterType::PARAMETER_INTEGER;
  set->parameters[2].name = "count";
  set->parameters[2].value.type = ParameterType::PARAMETER_STRING;
  set->parameters[2].value.string_value = "x";
  set->parameters[3].name = "name";
  set->parameters[3].value.type = ParameterType::PARAMETER_STRING;
  set->parameters[3].value.string_value = "y";
  const auto results = call<srv::SetParameters>("/refparams/set_parameters", set)->results;
  // Fatal, because the lines below index the four results.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].successful);
  EXPECT_EQ(results[0].reason, "");
  EXPECT_EQ(results[1].reason, "parameter 'nope' cannot be set because it was not declared");
  EXPECT_EQ(
    results[2].reason,
    "Wrong parameter type, parameter {count} is of type {integer}, setting it to {string} is not "
    "allowed.");
  EXPECT_EQ(results[3].reason, "parameter 'name' cannot be set because it is read-only");
  // The 8 from the first entry remains although the three after it failed; this service undoes
  // nothing.
  EXPECT_EQ(node_->get_parameter("count").as_int(), 8);

  // All or nothing: an undeclared name fails the whole set.
  auto atomic = std::make_shared<srv::SetParametersAtomically::Request>();
  // The valid entry comes first, so the check on "flag" below would notice if it had been applied
  // before the undeclared name was found.
  atomic->parameters.resize(2);
  atomic->parameters[0].name = "flag";
  atomic->parameters[0].value.type = ParameterType::PARAMETER_BOOL;
  atomic->parameters[0].value.bool_value = true;
  atomic->parameters[1].name = "nope";
  atomic->parameters[1].value.type = ParameterType::PARAMETER_INTEGER;
  const auto refused =
    call<srv::SetParametersAtomically>("/refparams/set_parameters_atomically", atomic);
  EXPECT_FALSE(refused->result.successful);
  // There is a single result for the whole request, and its reason names no parameter, unlike the
  // reasons of set_parameters above.
  EXPECT_EQ(refused->result.reason, "One or more parameters were not declared before setting");
  // "flag" still has its declared false, so the valid half of the request was not applied either.
  EXPECT_FALSE(node_->get_parameter("flag").as_bool());
}

// Sends one request and waits for it twice: first with only the caller spinning, which must time
// out, then after the serving node has been spun once.
TEST_F(ParamServicesTest, NodeThatIsNotSpunAnswersOnlyOnceSpun)
{
  auto caller = std::make_shared<rclcpp::Node>("caller");
  auto client = caller->create_client<srv::GetParameters>("/unspun/get_parameters");
  // Discovery does not depend on the serving node being spun, so the service is found even though
  // nothing handles its requests yet.
  ASSERT_TRUE(client->wait_for_service(20s));
  auto request = std::make_shared<srv::GetParameters::Request>();
  request->names = {"x"};
  auto future = client->async_send_request(request);
  // A timeout only ends the wait. The request stays pending and the future remains usable, so the
  // same one is waited on again below.
  EXPECT_EQ(
    rclcpp::spin_until_future_complete(caller, future.future, 2s),
    rclcpp::FutureReturnCode::TIMEOUT);

  // The request has waited in the node's service; one spin answers it.
  rclcpp::executors::SingleThreadedExecutor own;
  // A node can belong to only one executor at a time. This works because SetUp kept unspun_ out of
  // the fixture's executor.
  own.add_node(unspun_);
  // Handles the work that is ready and returns instead of blocking. The reply is sent here, and
  // the caller receives it when it is spun next.
  own.spin_some();
  ASSERT_EQ(
    rclcpp::spin_until_future_complete(caller, future.future, 20s),
    rclcpp::FutureReturnCode::SUCCESS);
  // get() hands over the result and can be used once, so the response is kept for the checks that
  // follow.
  const auto response = future.get();
  ASSERT_EQ(response->values.size(), 1u);
  EXPECT_EQ(response->values[0].type, ParameterType::PARAMETER_INTEGER);
  EXPECT_EQ(response->values[0].integer_value, 1);
}

}  // namespace
