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

// Parameters, ROS command-line arguments and params files of the stand-in, against the texts
// and behaviour of real Humble (rclcpp 16, rcl 5.3).

#include <gtest/gtest.h>
#include <rcutils/logging.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_harness.hpp"
#include "rcl_interfaces/msg/parameter_descriptor.hpp"
#include "rclcpp/detail/arguments.hpp"
#include "rclcpp/detail/node_parameters.hpp"
#include "rclcpp/exceptions.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"

using namespace std::chrono_literals;
using rclcpp::Parameter;
using rclcpp::ParameterType;
using rclcpp::ParameterValue;
using rclcpp::detail::Arguments;
using rclcpp::detail::NodeParameters;
using rclcpp::detail::parse_arguments;
using Descriptor = rcl_interfaces::msg::ParameterDescriptor;
namespace exceptions = rclcpp::exceptions;

namespace
{

// Joined into expected texts with +, so strings rather than char arrays.
const std::string kArgumentsC =  // NOLINT(runtime/string)
  "/tmp/ws/src/ros2/rcl/rcl/src/rcl/arguments.c";
// These paths are only compared as text and are not opened by the tests. Expected messages append
// ":" and a line number to them, so a full location reads like kParseC + ":422".
const std::string kParseC =  // NOLINT(runtime/string)
  "/tmp/ws/src/ros2/rcl/rcl_yaml_param_parser/src/parse.c";
const std::string kParserC =  // NOLINT(runtime/string)
  "/tmp/ws/src/ros2/rcl/rcl_yaml_param_parser/src/parser.c";

// Puts a program name and --ros-args in front, so the given arguments are read inside a ROS
// section. For example {"-p", "x:=5"} becomes {"prog", "--ros-args", "-p", "x:=5"}. A test that
// needs arguments outside such a section builds its own vector.
std::vector<std::string> ros_args(const std::vector<std::string> & args)
{
  std::vector<std::string> argv = {"prog", "--ros-args"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

/// what() of the exception of type E that f throws; fails the test if it throws anything else.
template <typename E, typename F>
std::string what_of(F && f)
{
  // The handler for E has to come first, because the exception types used here also derive from
  // std::exception and the general handler would otherwise take them. A subclass of E is accepted
  // as well, so the check is on the type "E or derived" plus the exact text the caller compares.
  try {
    f();
  } catch (const E & e) {
    return e.what();
  } catch (const std::exception & e) {
    // ADD_FAILURE is non-fatal and does not return, which suits a function with a result. The
    // empty string then goes back to the caller, whose comparison with a non-empty text fails too.
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return "";
  }
  // Reached when f returns normally. Without this an exception that is no longer thrown would show
  // up merely as a text mismatch against "".
  ADD_FAILURE() << "nothing thrown";
  return "";
}

/// A scratch directory for params files, removed afterwards.
class TempDir
{
public:
  // Creates the directory at once and throws if that fails, so a constructed object has an
  // existing path_ and the destructor has something to remove.
  TempDir()
  {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/compat_params_XXXXXX";
    const char * made = ::mkdtemp(pattern);
    if (made == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    // On success made points into the local pattern array, so the name has to be copied before the
    // constructor returns.
    path_ = made;
  }
  // rmdir removes just empty directories, so the files have to go first. Files that did not come
  // through write() are unknown here and would keep the directory in place.
  ~TempDir()
  {
    for (const auto & file : files_) {
      std::remove(file.c_str());
    }
    ::rmdir(path_.c_str());
  }
  // Returns the full path for use on a command line. A second call with the same name replaces the
  // content, since an ofstream truncates by default; the path is then listed twice in files_, and
  // the second remove simply fails without effect.
  std::string write(const std::string & name, const std::string & content)
  {
    const std::string file = path_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. A parser or child process given the returned path therefore sees the whole content.
    std::ofstream(file) << content;
    files_.push_back(file);
    return file;
  }

private:
  std::string path_;
  // Paths in the order they were written, possibly with duplicates; the destructor walks them
  // before removing the directory.
  std::vector<std::string> files_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ParameterValue and Parameter

TEST(ParameterValueTest, each_type_its_name_and_its_text)
{
  // One row per constructor: the value, the type tag it must get, and the texts of that tag and of
  // the value itself.
  struct Case
  {
    ParameterValue value;
    ParameterType type;
    const char * type_name;
    const char * text;
  };
  // Narrow C++ types widen on construction: an int is held as an integer, 2.5f as a double, and a
  // vector<int> as an integer array. Doubles are printed differently alone and in an array: 1.5
  // gives "1.500000" with six decimals, while {1.0, 2.5} gives "[1, 2.5]". Bytes print in hex, so
  // 0x1f stays "0x1f".
  const std::vector<Case> cases = {
    {ParameterValue(), rclcpp::PARAMETER_NOT_SET, "not set", "not set"},
    {ParameterValue(true), rclcpp::PARAMETER_BOOL, "bool", "true"},
    {ParameterValue(42), rclcpp::PARAMETER_INTEGER, "integer", "42"},
    {ParameterValue(int64_t{-7}), rclcpp::PARAMETER_INTEGER, "integer", "-7"},
    {ParameterValue(1.5), rclcpp::PARAMETER_DOUBLE, "double", "1.500000"},
    {ParameterValue(2.5f), rclcpp::PARAMETER_DOUBLE, "double", "2.500000"},
    {ParameterValue("abc"), rclcpp::PARAMETER_STRING, "string", "abc"},
    {ParameterValue(std::string("x y")), rclcpp::PARAMETER_STRING, "string", "x y"},
    {ParameterValue(std::vector<uint8_t>{1, 0x1f}), rclcpp::PARAMETER_BYTE_ARRAY, "byte_array",
     "[0x1, 0x1f]"},
    {ParameterValue(std::vector<bool>{true, false}), rclcpp::PARAMETER_BOOL_ARRAY, "bool_array",
     "[true, false]"},
    {ParameterValue(std::vector<int>{1, 2}), rclcpp::PARAMETER_INTEGER_ARRAY, "integer_array",
     "[1, 2]"},
    {ParameterValue(std::vector<double>{1.0, 2.5}), rclcpp::PARAMETER_DOUBLE_ARRAY, "double_array",
     "[1, 2.5]"},
    {ParameterValue(std::vector<std::string>{"a", "b"}), rclcpp::PARAMETER_STRING_ARRAY,
     "string_array", "[a, b]"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.type_name);
    EXPECT_EQ(c.value.get_type(), c.type);
    EXPECT_EQ(rclcpp::to_string(c.type), c.type_name);
    EXPECT_EQ(rclcpp::to_string(c.value), c.text);
  }
}

// Reads a value both by C++ type and by ParameterType tag, then checks that a mismatch throws with
// the wanted type first and the held one second.
TEST(ParameterValueTest, typed_access_and_the_wrong_type)
{
  const ParameterValue integer(5);
  // Any integral type but bool reads the int64_t.
  static_assert(std::is_same<decltype(integer.get<int>()), const int64_t &>::value, "");
  // Access by tag must give the same reference type as access by C++ type. These checks run at
  // compile time, so a change of the return type breaks the build and not just the test run.
  static_assert(
    std::is_same<decltype(integer.get<rclcpp::PARAMETER_INTEGER>()), const int64_t &>::value, "");
  EXPECT_EQ(integer.get<int>(), 5);
  EXPECT_EQ(integer.get<rclcpp::PARAMETER_INTEGER>(), 5);

  // A char literal is stored as a string and is not parsed as a number when an integer is asked
  // for.
  const ParameterValue text("five");
  EXPECT_EQ(
    what_of<rclcpp::ParameterTypeException>([&] { text.get<int64_t>(); }),
    "expected [integer] got [string]");
  EXPECT_EQ(
    what_of<rclcpp::ParameterTypeException>([&] { integer.get<std::vector<std::string>>(); }),
    "expected [string_array] got [integer]");
  // An unset value has a type of its own, so reading it as bool is a type mismatch and does not
  // yield false.
  EXPECT_EQ(
    what_of<rclcpp::ParameterTypeException>([&] { ParameterValue().get<bool>(); }),
    "expected [bool] got [not set]");

  // Equality is checked after widening, so the element type the vector was built from does not
  // matter. The held type does: 1 and 1.0 differ although the numbers are the same.
  EXPECT_EQ(ParameterValue(std::vector<int>{1, 2}), ParameterValue(std::vector<int64_t>{1, 2}));
  EXPECT_NE(ParameterValue(1), ParameterValue(1.0));
  EXPECT_EQ(ParameterValue(), ParameterValue());
}

// Checks that the named accessors, the templated get_value and the raw ParameterValue agree on one
// parameter, and that the wrong accessor throws the same exception as ParameterValue does.
TEST(ParameterTest, accessors)
{
  const Parameter order("order", std::vector<std::string>{"cam", "lidar"});
  EXPECT_EQ(order.get_name(), "order");
  EXPECT_EQ(order.get_type(), rclcpp::PARAMETER_STRING_ARRAY);
  EXPECT_EQ(order.get_type_name(), "string_array");
  // The extra parentheses keep the commas of the braced list from being taken as separators
  // between macro arguments.
  EXPECT_EQ(order.as_string_array(), (std::vector<std::string>{"cam", "lidar"}));
  EXPECT_EQ(order.value_to_string(), "[cam, lidar]");

  const Parameter timeout("timeout_ms", 500);
  EXPECT_EQ(timeout.as_int(), 500);
  EXPECT_EQ(timeout.get_value<int>(), 500);
  EXPECT_EQ(timeout.get_value<rclcpp::PARAMETER_INTEGER>(), 500);
  EXPECT_EQ(timeout.get_parameter_value(), ParameterValue(500));
  // The accessor's mismatch text names the types but not the parameter, so a caller who wants
  // "timeout_ms" in the message has to add it.
  EXPECT_EQ(
    what_of<rclcpp::ParameterTypeException>([&] { timeout.as_bool(); }),
    "expected [bool] got [integer]");

  EXPECT_EQ(Parameter("ratio", 0.25).as_double(), 0.25);
  EXPECT_TRUE(Parameter("on", true).as_bool());
  EXPECT_EQ(Parameter("s", "text").as_string(), "text");
  EXPECT_EQ(Parameter("i", std::vector<int64_t>{3}).as_integer_array(), std::vector<int64_t>{3});
  // A parameter built from a name alone holds no value. Other tests rely on this form to ask
  // set_parameter for an undeclaration.
  EXPECT_EQ(Parameter("unset").get_type(), rclcpp::PARAMETER_NOT_SET);

  // Streaming a vector gives one JSON object keyed by name, in the vector's order. Values are
  // written as quoted text whatever their type, so the integer 500 appears as "500" and the type
  // field is what tells it from a string.
  std::ostringstream json;
  json << std::vector<Parameter>{timeout, Parameter("on", true)};
  EXPECT_EQ(
    json.str(),
    "{\"timeout_ms\": {\"type\": \"integer\", \"value\": \"500\"}, "
    "\"on\": {\"type\": \"bool\", \"value\": \"true\"}}");
}

// These texts are compared exactly, including quotes, punctuation and trailing newlines, because
// callers and logs show what() as it stands.
TEST(ExceptionsTest, texts)
{
  EXPECT_STREQ(
    exceptions::InvalidParameterTypeException("p", "why").what(),
    "parameter 'p' has invalid type: why");
  EXPECT_STREQ(
    exceptions::UninitializedStaticallyTypedParameterException("p").what(),
    "Statically typed parameter 'p' must be initialized.");
  EXPECT_STREQ(
    exceptions::ParameterUninitializedException("p").what(), "parameter 'p' is not initialized");
  EXPECT_STREQ(
    exceptions::UnknownROSArgsError({"--foo", "bar"}).what(),
    "found unknown ROS arguments: '--foo', 'bar'");
  // The caret has to land under the offending character. Two spaces of indent, one opening quote
  // and the index 2 make five spaces, which puts it below the '-' of my-node.
  EXPECT_STREQ(
    exceptions::InvalidNodeNameError("my-node", "bad char", 2).what(),
    "Invalid node name: bad char:\n  'my-node'\n     ^\n");

  // The error base carries code, message, file and line. formatted_message joins the last three as
  // "msg, at /src/arguments.c:406", and throw_from_rcl_error picks the exception type from the
  // code and puts an optional prefix and ": " in front.
  const exceptions::RCLErrorBase base(
    exceptions::kRclRetInvalidRosArgs, "msg", "/src/arguments.c", 406);
  EXPECT_EQ(base.formatted_message, "msg, at /src/arguments.c:406");
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>(
      [&] { exceptions::throw_from_rcl_error(base, "failed to initialize rcl"); }),
    "failed to initialize rcl: msg, at /src/arguments.c:406");
  // A general error code maps to RCLError, and without a prefix the text starts directly with the
  // message, with no stray ": ".
  const exceptions::RCLErrorBase other(exceptions::kRclRetError, "m", "f.c", 1);
  EXPECT_EQ(
    what_of<exceptions::RCLError>([&] { exceptions::throw_from_rcl_error(other); }), "m, at f.c:1");
}

// ---------------------------------------------------------------------------------------------
// NodeParameters

class NodeParametersTest : public ::testing::Test
{
protected:
  // Builds the parameter store on its own, without a node. The defaults give the strict form: no
  // overrides, access to undeclared names refused, and overrides applied only when their parameter
  // is declared. Each call returns an independent store.
  static std::unique_ptr<NodeParameters> make(
    std::map<std::string, ParameterValue> overrides = {}, bool allow_undeclared = false,
    bool automatically_declare = false)
  {
    // overrides was taken by value, so it can be moved on without touching the caller's map.
    return std::make_unique<NodeParameters>(
      std::move(overrides), allow_undeclared, automatically_declare);
  }
};

// declare_parameter returns the value in effect, not the default passed in, so the return value
// alone shows whether an override was used.
TEST_F(NodeParametersTest, default_override_and_ignored_override)
{
  auto params = make({{"delay_ms", ParameterValue(250)}, {"name", ParameterValue("from_cli")}});
  // The override 250 wins over the default 0. The next name has no override and keeps its default
  // 3.
  EXPECT_EQ(params->declare_parameter("delay_ms", ParameterValue(0)), ParameterValue(250));
  EXPECT_EQ(params->declare_parameter("other", ParameterValue(3)), ParameterValue(3));
  // The last argument asks to ignore overrides: "from_cli" is present for this name, yet the
  // default is what gets declared.
  EXPECT_EQ(
    params->declare_parameter("name", ParameterValue("default"), Descriptor(), true),
    ParameterValue("default"));
  EXPECT_EQ(params->get_parameter("delay_ms").as_int(), 250);
  EXPECT_TRUE(params->has_parameter("other"));
  EXPECT_FALSE(params->has_parameter("missing"));
}

// The default fixes the type of a statically typed parameter, and the override must match it
// exactly. No conversion is tried: 1.5 is not cut to an integer and 1 is not taken as true.
TEST_F(NodeParametersTest, wrongly_typed_override_names_both_types)
{
  // The recorded startup failures of a node declaring these with defaults.
  struct Case
  {
    const char * name;
    ParameterValue default_value;
    ParameterValue override_value;
    const char * expected;
  };
  const std::vector<Case> cases = {
    {"activate_delay_ms", ParameterValue(0), ParameterValue("abc"),
     "parameter 'activate_delay_ms' has invalid type: Wrong parameter type, parameter "
     "{activate_delay_ms} is of type {integer}, setting it to {string} is not allowed."},
    {"activate_delay_ms", ParameterValue(0), ParameterValue(std::vector<std::string>{"a", "b"}),
     "parameter 'activate_delay_ms' has invalid type: Wrong parameter type, parameter "
     "{activate_delay_ms} is of type {integer}, setting it to {string_array} is not allowed."},
    {"activate_delay_ms", ParameterValue(0), ParameterValue(1.5),
     "parameter 'activate_delay_ms' has invalid type: Wrong parameter type, parameter "
     "{activate_delay_ms} is of type {integer}, setting it to {double} is not allowed."},
    {"fail_activate", ParameterValue(false), ParameterValue(1),
     "parameter 'fail_activate' has invalid type: Wrong parameter type, parameter "
     "{fail_activate} is of type {bool}, setting it to {integer} is not allowed."},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.expected);
    // A fresh store for each row is needed because several rows use the same name, and a store
    // keeps what was declared in it.
    auto params = make({{c.name, c.override_value}});
    EXPECT_EQ(
      what_of<exceptions::InvalidParameterTypeException>(
        [&] { params->declare_parameter(c.name, c.default_value); }),
      c.expected);
    // A failed declaration must leave nothing behind, so the name does not exist with either the
    // default or the refused override.
    EXPECT_FALSE(params->has_parameter(c.name));
    // The template form reports the same.
    auto again = make({{c.name, c.override_value}});
    // The template form needs its own store, so that it meets the override in an untouched state.
    EXPECT_EQ(
      what_of<exceptions::InvalidParameterTypeException>(
        [&] { rclcpp::detail::declare_parameter_with_default(*again, c.name, c.default_value); }),
      c.expected);
  }
}

// Covers the refusals of declare_parameter in both its overloads, the one taking a default value
// and the one taking a type. Each check names the exact exception class, since callers may catch
// them separately.
TEST_F(NodeParametersTest, declaration_errors)
{
  auto params = make();
  params->declare_parameter("x", ParameterValue(1));
  EXPECT_EQ(
    what_of<exceptions::ParameterAlreadyDeclaredException>(
      [&] { params->declare_parameter("x", ParameterValue(2)); }),
    "parameter 'x' has already been declared");
  EXPECT_EQ(
    what_of<exceptions::InvalidParametersException>(
      [&] { params->declare_parameter("", ParameterValue(2)); }),
    "parameter name must not be empty");
  // Without a value there is no type to hold the parameter to, so an unset default is refused for
  // a statically typed parameter. The dynamically typed one at the end of this test is allowed to
  // start this way.
  EXPECT_EQ(
    what_of<exceptions::InvalidParameterTypeException>(
      [&] { params->declare_parameter("unset", ParameterValue()); }),
    "parameter 'unset' has invalid type: cannot declare a statically typed parameter with an "
    "uninitialized value");
  EXPECT_EQ(
    what_of<std::invalid_argument>(
      [&] { params->declare_parameter("t", rclcpp::PARAMETER_NOT_SET); }),
    "declare_parameter(): the provided parameter type cannot be rclcpp::PARAMETER_NOT_SET");
  // Dynamic typing and a fixed type contradict each other, so passing both is an argument error
  // and not a parameter error.
  Descriptor dynamic;
  dynamic.dynamic_typing = true;
  // The two literals join without a space, so the expected text contains "descriptorwith". The
  // comparison is exact, and inserting a space here would make it fail.
  EXPECT_EQ(
    what_of<std::invalid_argument>(
      [&] { params->declare_parameter("t", rclcpp::PARAMETER_INTEGER, dynamic); }),
    "declare_parameter(): cannot declare parameter of specific type and pass descriptor"
    "with `dynamic_typing=true`");
  // A dynamically typed parameter may start without a value.
  EXPECT_EQ(
    params->declare_parameter("dyn", ParameterValue(), dynamic).get_type(),
    rclcpp::PARAMETER_NOT_SET);
  // Reading a dynamically typed parameter without a value succeeds and gives NOT_SET, whereas a
  // statically typed one in the same state throws ParameterUninitializedException.
  EXPECT_EQ(params->get_parameter("dyn").get_type(), rclcpp::PARAMETER_NOT_SET);
}

// Declaring by type gives no default, so the value can come from an override or a later set. Until
// then the parameter exists, counts as declared, and is refused by get_parameter.
TEST_F(NodeParametersTest, declared_by_type_needs_an_override)
{
  auto params = make({{"given", ParameterValue(7)}});
  // There is no override for this name. The declaration still succeeds and reports the missing
  // value through the NOT_SET type of its result.
  EXPECT_EQ(
    params->declare_parameter("missing", rclcpp::PARAMETER_INTEGER).get_type(),
    rclcpp::PARAMETER_NOT_SET);
  EXPECT_TRUE(params->has_parameter("missing"));
  EXPECT_EQ(
    what_of<exceptions::ParameterUninitializedException>([&] { params->get_parameter("missing"); }),
    "parameter 'missing' is not initialized");
  // The overload with an output argument reports an uninitialized parameter by returning false
  // where the one above throws.
  Parameter out;
  EXPECT_FALSE(params->get_parameter("missing", out));
  // Starting from -1 shows that a failed read leaves the caller's variable alone; a value of 0
  // afterwards would mean it had been overwritten.
  int64_t value = -1;
  EXPECT_FALSE(rclcpp::detail::get_parameter_as(*params, "missing", value));
  EXPECT_EQ(value, -1);
  // Setting it later initializes it, with the declared type.
  EXPECT_FALSE(params->set_parameter(Parameter("missing", "text")).successful);
  // The refused string left the parameter uninitialized but kept its declared integer type, so a
  // value of the right type still goes in.
  EXPECT_TRUE(params->set_parameter(Parameter("missing", 4)).successful);
  EXPECT_EQ(params->get_parameter("missing").as_int(), 4);

  // The template form returns the value, or throws and leaves the parameter declared.
  EXPECT_EQ(rclcpp::detail::declare_parameter_by_type<int>(*params, "given"), 7);
  // The text differs from the one of get_parameter, and so does the exception class: here the
  // declaration itself has to deliver a value and cannot.
  EXPECT_EQ(
    what_of<exceptions::UninitializedStaticallyTypedParameterException>(
      [&] { rclcpp::detail::declare_parameter_by_type<std::string>(*params, "absent"); }),
    "Statically typed parameter 'absent' must be initialized.");
  EXPECT_TRUE(params->has_parameter("absent"));
  // The template form derives the declared type from the C++ type through this mapping, so no tag
  // has to be passed along with the template argument.
  EXPECT_EQ(
    rclcpp::detail::parameter_type_of<std::vector<std::string>>(), rclcpp::PARAMETER_STRING_ARRAY);
}

// The default's C++ type decides what the caller gets back, while the value may still come from an
// override.
TEST_F(NodeParametersTest, template_declare_with_default_returns_the_value_type)
{
  auto params = make({{"order", ParameterValue(std::vector<std::string>{"cam", "lidar"})}});
  // An empty default is enough to fix the type as a string array; its content is replaced by the
  // override from the line above.
  const auto order =
    rclcpp::detail::declare_parameter_with_default(*params, "order", std::vector<std::string>{});
  EXPECT_EQ(order, (std::vector<std::string>{"cam", "lidar"}));
  const auto count = rclcpp::detail::declare_parameter_with_default(*params, "count", 3);
  static_assert(std::is_same<decltype(count), const int64_t>::value, "int reads as int64_t");
  EXPECT_EQ(count, 3);
  // A string literal works as a default too and makes the parameter a string.
  const auto label = rclcpp::detail::declare_parameter_with_default(*params, "label", "idle");
  EXPECT_EQ(label, "idle");
  // flag starts as false so that the alternative true is visible afterwards. The call returns
  // false because the name is not declared, even though it did write to flag.
  bool flag = false;
  EXPECT_FALSE(rclcpp::detail::get_parameter_or(*params, "nope", flag, true));
  EXPECT_TRUE(flag);
}

// Compares a strict store with one that allows undeclared parameters. The strict one throws for
// both reading and setting an unknown name; the lenient one answers NOT_SET to a read and declares
// the name on the first set.
TEST_F(NodeParametersTest, get_and_set_undeclared)
{
  auto strict = make();
  // For a read the whole text is just the parameter's name; setting an unknown name gives a full
  // sentence. Both use the same exception class.
  EXPECT_EQ(
    what_of<exceptions::ParameterNotDeclaredException>([&] { strict->get_parameter("ghost"); }),
    "ghost");
  EXPECT_EQ(
    what_of<exceptions::ParameterNotDeclaredException>(
      [&] { strict->set_parameter(Parameter("ghost", 1)); }),
    "parameter 'ghost' cannot be set because it was not declared");

  // The second argument is allow_undeclared.
  auto lenient = make({}, true);
  EXPECT_EQ(lenient->get_parameter("ghost").get_type(), rclcpp::PARAMETER_NOT_SET);
  EXPECT_TRUE(lenient->set_parameter(Parameter("ghost", 1)).successful);
  // Implicitly declared parameters are dynamically typed.
  EXPECT_TRUE(lenient->set_parameter(Parameter("ghost", "one")).successful);
  // The value went from the integer 1 to the string "one", which a statically typed parameter
  // would have refused.
  EXPECT_EQ(lenient->get_parameter("ghost").as_string(), "one");
  // Setting NOT_SET undeclares a dynamically typed parameter.
  EXPECT_TRUE(lenient->set_parameter(Parameter("ghost")).successful);
  EXPECT_FALSE(lenient->has_parameter("ghost"));
}

// A refused set comes back as an unsuccessful result with a reason and leaves the old value in
// place. The same violation at declaration time throws instead, as the "percent2" case shows.
TEST_F(NodeParametersTest, set_is_refused_for_type_read_only_and_range)
{
  auto params = make();
  params->declare_parameter("delay_ms", ParameterValue(0));
  auto result = params->set_parameter(Parameter("delay_ms", "abc"));
  EXPECT_FALSE(result.successful);
  EXPECT_EQ(
    result.reason,
    "Wrong parameter type, parameter {delay_ms} is of type {integer}, setting it to {string} is "
    "not allowed.");

  Descriptor read_only;
  read_only.read_only = true;
  // Read-only blocks later sets, not the declaration, so the initial value 1 goes in and has to
  // stay.
  params->declare_parameter("fixed", ParameterValue(1), read_only);
  result = params->set_parameter(Parameter("fixed", 2));
  EXPECT_FALSE(result.successful);
  EXPECT_EQ(result.reason, "parameter 'fixed' cannot be set because it is read-only");
  EXPECT_EQ(params->get_parameter("fixed").as_int(), 1);

  // The range is 0 to 100 in steps of 10. Setting 100 passes because the upper bound is included,
  // 55 falls between two steps, and 110 fits the step but lies outside the range.
  Descriptor ranged;
  // The range is a sequence in the message and is empty by default, which means no limit. One
  // element has to be added before its fields can be set.
  ranged.integer_range.resize(1);
  ranged.integer_range[0].from_value = 0;
  ranged.integer_range[0].to_value = 100;
  ranged.integer_range[0].step = 10;
  params->declare_parameter("percent", ParameterValue(50), ranged);
  EXPECT_TRUE(params->set_parameter(Parameter("percent", 100)).successful);
  result = params->set_parameter(Parameter("percent", 55));
  EXPECT_FALSE(result.successful);
  EXPECT_EQ(result.reason, "Parameter {percent} doesn't comply with integer range.");
  EXPECT_FALSE(params->set_parameter(Parameter("percent", 110)).successful);
  // Neither 55 nor 110 replaced the last accepted value.
  EXPECT_EQ(params->get_parameter("percent").as_int(), 100);
  // The default -1 breaks the range, so there is no parameter to keep and the declaration throws.
  // The reason from the set path is wrapped in "parameter '...' could not be set: ".
  EXPECT_EQ(
    what_of<exceptions::InvalidParameterValueException>(
      [&] { params->declare_parameter("percent2", ParameterValue(-1), ranged); }),
    "parameter 'percent2' could not be set: Parameter {percent2} doesn't comply with integer "
    "range.");

  // With steps of 0.25 from 0.0 the allowed values are 0, 0.25, 0.5, 0.75 and 1. So 0.75 passes,
  // while 0.3 lies between two steps and is refused.
  Descriptor fp;
  fp.floating_point_range.resize(1);
  fp.floating_point_range[0].from_value = 0.0;
  fp.floating_point_range[0].to_value = 1.0;
  fp.floating_point_range[0].step = 0.25;
  params->declare_parameter("ratio", ParameterValue(0.5), fp);
  EXPECT_TRUE(params->set_parameter(Parameter("ratio", 0.75)).successful);
  result = params->set_parameter(Parameter("ratio", 0.3));
  EXPECT_EQ(result.reason, "Parameter {ratio} doesn't comply with floating point range.");
}

// Undeclaring needs a declared, dynamically typed parameter that is not read-only. Each refusal is
// triggered by a parameter that breaks just one of these conditions.
TEST_F(NodeParametersTest, undeclare_rules)
{
  auto params = make();
  params->declare_parameter("static", ParameterValue(1));
  Descriptor dynamic;
  dynamic.dynamic_typing = true;
  params->declare_parameter("dynamic", ParameterValue(1), dynamic);
  // Copied from the dynamic descriptor on purpose: with static typing the refusal could come from
  // the typing rule, and the read-only rule would go untested.
  Descriptor frozen = dynamic;
  frozen.read_only = true;
  params->declare_parameter("frozen", ParameterValue(1), frozen);

  EXPECT_EQ(
    what_of<exceptions::InvalidParameterTypeException>(
      [&] { params->undeclare_parameter("static"); }),
    "parameter 'static' has invalid type: cannot undeclare an statically typed parameter");
  EXPECT_EQ(
    what_of<exceptions::ParameterImmutableException>(
      [&] { params->undeclare_parameter("frozen"); }),
    "cannot undeclare parameter 'frozen' because it is read-only");
  EXPECT_EQ(
    what_of<exceptions::ParameterNotDeclaredException>(
      [&] { params->undeclare_parameter("never"); }),
    "cannot undeclare parameter 'never' which has not yet been declared");
  params->undeclare_parameter("dynamic");
  EXPECT_FALSE(params->has_parameter("dynamic"));
  // It may be declared again afterwards.
  params->declare_parameter("dynamic", ParameterValue("again"));
  // The first declaration held an integer and this one a string, so nothing of the old type
  // survives the undeclaration.
  EXPECT_EQ(params->get_parameter("dynamic").as_string(), "again");
}

// With the last argument of make() set, the overrides are declared while the store is built. They
// can be read without any declare call, and declaring one by hand afterwards counts as a
// duplicate.
TEST_F(NodeParametersTest, automatically_declared_overrides)
{
  auto params =
    make({{"from_file", ParameterValue(5)}, {"flag", ParameterValue(true)}}, false, true);
  // The second argument is false, so this read succeeds because the name really is declared and
  // not because undeclared access is allowed.
  EXPECT_EQ(params->get_parameter("from_file").as_int(), 5);
  EXPECT_TRUE(params->get_parameter("flag").as_bool());
  EXPECT_EQ(
    what_of<exceptions::ParameterAlreadyDeclaredException>(
      [&] { params->declare_parameter("from_file", ParameterValue(0)); }),
    "parameter 'from_file' has already been declared");
  // rclcpp declares them dynamically typed.
  EXPECT_TRUE(params->describe_parameter("from_file").dynamic_typing);
}

// declare_use_sim_time meets the parameter in two states. If it is absent, it is declared as a
// bool with default false and takes an override; if automatic declaration created it earlier, its
// type is checked instead.
TEST_F(NodeParametersTest, every_node_has_use_sim_time_and_only_as_a_bool)
{
  const rclcpp::Logger logger = rclcpp::get_logger("params_test");
  auto plain = make();
  rclcpp::detail::declare_use_sim_time(*plain, logger);
  EXPECT_FALSE(plain->get_parameter("use_sim_time").as_bool());
  auto overridden = make({{"use_sim_time", ParameterValue(true)}});
  rclcpp::detail::declare_use_sim_time(*overridden, logger);
  EXPECT_TRUE(overridden->get_parameter("use_sim_time").as_bool());
  // As rclcpp's time source: a wrongly typed override fails the declaration, and one declared
  // already from the overrides must be a bool.
  auto typed = make({{"use_sim_time", ParameterValue("yes")}});
  // The name is not declared yet, so the override "yes" fails inside the declaration with the
  // usual type message. It is a string, since no YAML parsing takes place here.
  EXPECT_EQ(
    what_of<exceptions::InvalidParameterTypeException>(
      [&] { rclcpp::detail::declare_use_sim_time(*typed, logger); }),
    "parameter 'use_sim_time' has invalid type: Wrong parameter type, parameter {use_sim_time} "
    "is of type {bool}, setting it to {string} is not allowed.");
  // Automatic declaration makes the parameter dynamically typed and accepts the integer 5. The
  // separate type check then has to catch it, which is why the exception is std::invalid_argument
  // and not the declaration's type error.
  auto declared = make({{"use_sim_time", ParameterValue(5)}}, false, true);
  EXPECT_EQ(
    what_of<std::invalid_argument>(
      [&] { rclcpp::detail::declare_use_sim_time(*declared, logger); }),
    "Invalid type for parameter 'use_sim_time', should be 'bool'");
}

// Reading several parameters at once tolerates uninitialized ones where get_parameter throws, but
// an undeclared name still throws.
TEST_F(NodeParametersTest, get_parameters_gives_uninitialized_ones_as_not_set)
{
  auto params = make();
  params->declare_parameter("later", rclcpp::ParameterType::PARAMETER_INTEGER);
  params->declare_parameter("now", ParameterValue(2));
  // The names are requested against alphabetical order, so the index checks below also show that
  // results follow the request and not the sorted storage order.
  const auto both = params->get_parameters({"now", "later"});
  // A fatal check, because the indexing that follows would be out of bounds on a shorter result.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].as_int(), 2);
  EXPECT_EQ(both[1].get_type(), rclcpp::ParameterType::PARAMETER_NOT_SET);
  // get_parameter refuses the same name.
  EXPECT_EQ(
    what_of<exceptions::ParameterUninitializedException>([&] { params->get_parameter("later"); }),
    "parameter 'later' is not initialized");
  EXPECT_EQ(
    what_of<exceptions::ParameterNotDeclaredException>([&] { params->get_parameters({"nope"}); }),
    "nope");
}

// A set callback sees the proposed values before they are stored and can refuse them through its
// result. Setting a parameter from inside a callback throws, and the exception leaves through the
// outer set_parameter.
TEST_F(NodeParametersTest, on_set_callbacks_veto_and_may_not_modify)
{
  auto params = make();
  params->declare_parameter("mode", ParameterValue("idle"));
  // Records each value the first callback is offered. It is captured by reference and serves later
  // as proof of whether that callback ran.
  std::vector<std::string> seen;
  // The returned handle keeps the callback registered and must be held for as long as the callback
  // is wanted; dropping the result would unregister it at once.
  auto handle = params->add_on_set_parameters_callback([&](const std::vector<Parameter> & changed) {
    rcl_interfaces::msg::SetParametersResult result;
    // Recorded before the decision, so a refused value shows up in seen as well.
    seen.push_back(changed.at(0).value_to_string());
    result.successful = changed.at(0).as_string() != "bad";
    result.reason = result.successful ? "" : "mode 'bad' is refused";
    return result;
  });
  EXPECT_TRUE(params->set_parameter(Parameter("mode", "run")).successful);
  const auto refused = params->set_parameter(Parameter("mode", "bad"));
  EXPECT_FALSE(refused.successful);
  EXPECT_EQ(refused.reason, "mode 'bad' is refused");
  // The veto came before the store, so the last accepted value "run" is still there.
  EXPECT_EQ(params->get_parameter("mode").as_string(), "run");
  EXPECT_EQ(seen, (std::vector<std::string>{"run", "bad"}));

  // Registered while the first callback is still active. It tries to set the same store it is
  // called from, which the store must detect rather than recurse into this callback again.
  auto nested = params->add_on_set_parameters_callback([&](const std::vector<Parameter> &) {
    params->set_parameter(Parameter("mode", "inner"));
    // Not reached while the nested set throws, but it gives the lambda the return type a set
    // callback must have.
    return rcl_interfaces::msg::SetParametersResult();
  });
  EXPECT_EQ(
    what_of<exceptions::ParameterModifiedInCallbackException>(
      [&] { params->set_parameter(Parameter("mode", "outer")); }),
    "cannot set or declare a parameter, or change the callback from within set callback");
  // Removal by raw pointer takes effect although the handle nested is still alive. Without it the
  // remaining sets in this test would throw as well.
  params->remove_on_set_parameters_callback(nested.get());

  // Callbacks run newest first: the nested one threw before the first one ran.
  EXPECT_EQ(seen.size(), 2u);
  // Neither "inner" nor "outer" was stored, so the exception leaves the parameter unchanged.
  EXPECT_EQ(params->get_parameter("mode").as_string(), "run");

  // A released handle unregisters its callback.
  handle.reset();
  // With both callbacks gone the value refused earlier is accepted, and seen does not grow.
  EXPECT_TRUE(params->set_parameter(Parameter("mode", "bad")).successful);
  EXPECT_EQ(seen.size(), 2u);
}

// Dots in names act as separators of a hierarchy. Depth limits how many levels are listed, and 0
// means no limit.
TEST_F(NodeParametersTest, list_and_prefixes)
{
  auto params = make();
  for (const char * name : {"a", "b.c", "b.d.e", "f.g"}) {
    params->declare_parameter(name, ParameterValue(1));
  }
  // Prefixes are the parts before the last dot of each name, without duplicates: "b.c" gives "b",
  // "b.d.e" gives "b.d", "f.g" gives "f", and "a" gives none.
  auto all = params->list_parameters({}, 0);
  EXPECT_EQ(all.names, (std::vector<std::string>{"a", "b.c", "b.d.e", "f.g"}));
  EXPECT_EQ(all.prefixes, (std::vector<std::string>{"b", "b.d", "f"}));
  // At depth 1 without a prefix, names must contain no separator, which leaves "a".
  EXPECT_EQ(params->list_parameters({}, 1).names, std::vector<std::string>{"a"});
  // rclcpp counts the separator after the prefix too.
  EXPECT_EQ(params->list_parameters({"b"}, 1).names, std::vector<std::string>{});
  // After the prefix "b", the rest of "b.c" is ".c" with one separator, which is below 2. For
  // "b.d.e" the rest is ".d.e" with two, so it is left out.
  EXPECT_EQ(params->list_parameters({"b"}, 2).names, std::vector<std::string>{"b.c"});
  EXPECT_EQ(params->list_parameters({"b"}, 0).names, (std::vector<std::string>{"b.c", "b.d.e"}));

  // The map's keys have the prefix and its dot removed, while each Parameter keeps its full name.
  // So the key "d.e" holds the parameter "b.d.e".
  std::map<std::string, Parameter> under_b;
  EXPECT_TRUE(params->get_parameters_by_prefix("b", under_b));
  EXPECT_EQ(under_b.size(), 2u);
  EXPECT_EQ(under_b.at("d.e").get_name(), "b.d.e");
}

// Four threads share one counter and also declare parameters of their own, so sets, reads and
// changes to the set of names overlap. A lost declaration shows up in the final count.
TEST_F(NodeParametersTest, concurrent_sets_and_gets_stay_consistent)
{
  auto params = make();
  params->declare_parameter("counter", ParameterValue(0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run. params can be captured
    // by reference because the threads are joined before it goes out of scope.
    threads.emplace_back([&params, t]() {
      for (int i = 0; i < 500; ++i) {
        // The values run from 0 to 3 * 1000 + 499 = 3499. In a thread function ASSERT_TRUE returns
        // from the lambda alone, so a failure ends this thread's work and the others go on.
        ASSERT_TRUE(params->set_parameter(Parameter("counter", t * 1000 + i)).successful);
        // Another thread may have set the counter in between, so the value need not be the one
        // just written. Only the range shared by all threads can be checked.
        const int64_t value = params->get_parameter("counter").as_int();
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 4000);
        // Thread and loop index make each name unique, for example "p2_17". A repeated name would
        // throw out of the thread function and terminate the program.
        params->declare_parameter(
          "p" + std::to_string(t) + "_" + std::to_string(i), ParameterValue(i));
      }
    });
  }
  for (auto & thread : threads) {
    thread.join();
  }
  // The counter plus 4 * 500 declarations makes 2001 names.
  EXPECT_EQ(params->list_parameters({}, 0).names.size(), 1u + 4u * 500u);
}

// ---------------------------------------------------------------------------------------------
// Command line

TEST(ParseArgumentsTest, param_values_are_typed_like_yaml_scalars)
{
  struct Case
  {
    const char * text;
    ParameterValue expected;
  };
  // An unquoted scalar is tried as bool, integer and double and is otherwise a string. 0x1F gives
  // 16 + 15 = 31, while "0x" has no digits and stays text. Mixed case such as "tRUE" is not a
  // bool, "~" and "null" stay strings, and quotes force a string. An integer too large for 64 bits
  // becomes a double.
  const std::vector<Case> cases = {
    {"5", ParameterValue(5)},
    {"-3", ParameterValue(-3)},
    {"+4", ParameterValue(4)},
    {"0x1F", ParameterValue(31)},
    {"010", ParameterValue(8)},  // strtol base 0: octal
    {"5.0", ParameterValue(5.0)},
    {"1e3", ParameterValue(1000.0)},
    {"-.inf", ParameterValue(-INFINITY)},
    {"true", ParameterValue(true)},
    {"Yes", ParameterValue(true)},
    {"y", ParameterValue(true)},
    {"OFF", ParameterValue(false)},
    {"n", ParameterValue(false)},
    {"'5'", ParameterValue("5")},
    {"\"true\"", ParameterValue("true")},
    {"hello world", ParameterValue("hello world")},
    {"tRUE", ParameterValue("tRUE")},
    {"0x", ParameterValue("0x")},
    {"~", ParameterValue("~")},
    {"null", ParameterValue("null")},
    {"''", ParameterValue("")},
    {"99999999999999999999", ParameterValue(1e20)},  // out of range for strtol
    {"[cam, lidar]", ParameterValue(std::vector<std::string>{"cam", "lidar"})},
    {"[1, 2]", ParameterValue(std::vector<int64_t>{1, 2})},
    {"[true, false]", ParameterValue(std::vector<bool>{true, false})},
    {"[1.0, 2.5]", ParameterValue(std::vector<double>{1.0, 2.5})},
    {"['1', \"2\"]", ParameterValue(std::vector<std::string>{"1", "2"})},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.text);
    const Arguments args = parse_arguments(ros_args({"-p", std::string("x:=") + c.text}));
    // Fatal, since the checks below index the first parameter.
    ASSERT_EQ(args.parameters.size(), 1u);
    EXPECT_EQ(args.parameters[0].node_pattern, "/**");
    EXPECT_EQ(args.parameters[0].name, "x");
    EXPECT_EQ(args.parameters[0].value, c.expected) << rclcpp::to_string(args.parameters[0].value);
  }
  // NaN does not compare equal to itself, so it cannot be a row of the table above and is tested
  // with isnan.
  const auto nan = parse_arguments(ros_args({"-p", "x:=.nan"})).parameters.at(0).value;
  ASSERT_EQ(nan.get_type(), rclcpp::PARAMETER_DOUBLE);
  EXPECT_TRUE(std::isnan(nan.get<double>()));
}

// Pins the complete messages for bad values. Each has the offending argument as typed, the cause
// with its place in the parser, and then the place in the argument handling that reported it.
TEST(ParseArgumentsTest, bad_param_rules)
{
  struct Case
  {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::string prefix = "failed to initialize rcl: ";
  // The parser location depends on the cause: a string in a sequence of another type reports 422,
  // a double reports 378. "[1, a" lacks its bracket and also mixes types; the mismatch is met
  // first while reading and is what gets reported, whereas "[1, 2" runs into the missing bracket.
  const std::vector<Case> cases = {
    {{"-p", "x:=[1, a]"},
     prefix +
       "Couldn't parse parameter override rule: '-p x:=[1, a]'. Error: Sequence should "
       "be of same type. Value type 'string' do not belong at line_num 1, at " +
       kParseC +
       ":422, "
       "at " +
       kArgumentsC + ":343"},
    {{"--param", "x:=[true, 1.5]"},
     prefix +
       "Couldn't parse parameter override rule: '--param x:=[true, 1.5]'. Error: Sequence "
       "should be of same type. Value type 'double' do not belong at line_num 1, at " +
       kParseC + ":378, at " + kArgumentsC + ":343"},
    {{"-p", "x:={a: 1}"},
     prefix +
       "Couldn't parse parameter override rule: '-p x:={a: 1}'. Error: Unknown YAML "
       "event, at " +
       kParseC + ":952, at " + kArgumentsC + ":343"},
    {{"-p", "x:=[1, 2"},
     prefix +
       "Couldn't parse parameter override rule: '-p x:=[1, 2'. Error: Error parsing an "
       "event, at " +
       kParseC + ":922, at " + kArgumentsC + ":343"},
    {{"-p", "x:=[1, a"},
     prefix +
       "Couldn't parse parameter override rule: '-p x:=[1, a'. Error: Sequence should "
       "be of same type. Value type 'string' do not belong at line_num 1, at " +
       kParseC +
       ":422, "
       "at " +
       kArgumentsC + ":343"},
    {{"-p", "x:=[1, 2]: y"},
     prefix +
       "Couldn't parse parameter override rule: '-p x:=[1, 2]: y'. Error: Unknown YAML "
       "event, at " +
       kParseC + ":952, at " + kArgumentsC + ":343"},
    {{"-p"},
     prefix + "Couldn't parse trailing -p flag. No parameter override rule found., at " +
       kArgumentsC + ":347"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(
      what_of<exceptions::RCLInvalidROSArgsError>([&] { parse_arguments(ros_args(c.args)); }),
      c.expected);
  }
  // Malformed rules name the argument; the rest of the message is rcl's lexer's.
  for (const char * rule : {"x", "x=1", "*:=1", "a..b:=1", "a-b:=1"}) {
    SCOPED_TRACE(rule);
    const std::string what = what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"-p", rule}));
    });
    // rfind with position 0 can match only at the start, so this is a starts-with test. The text
    // after "Error: " is left open.
    EXPECT_EQ(
      what.rfind(prefix + "Couldn't parse parameter override rule: '-p " + rule + "'. Error: ", 0),
      0u)
      << what;
  }
}

// --ros-args opens a ROS section and "--" or the end of the list closes it. What lies outside is
// collected in non_ros_arguments, and unknown arguments inside are errors.
TEST(ParseArgumentsTest, sections_and_unknown_arguments)
{
  // There are two sections with one parameter each, separated by "--not-ros". The trailing
  // --ros-args opens an empty section, which is allowed and adds nothing.
  const Arguments args = parse_arguments(
    {"prog", "user_arg", "--ros-args", "-p", "a:=1", "--", "--not-ros", "--ros-args", "-p", "b:=2",
     "--ros-args"});
  // The program name counts as a non-ROS argument and stays first; the markers --ros-args and "--"
  // are dropped.
  EXPECT_EQ(args.non_ros_arguments, (std::vector<std::string>{"prog", "user_arg", "--not-ros"}));
  ASSERT_EQ(args.parameters.size(), 2u);
  EXPECT_EQ(args.parameters[1].name, "b");

  // Outside --ros-args nothing is interpreted as a flag.
  EXPECT_TRUE(parse_arguments({"prog", "-p", "x"}).parameters.empty());

  // Unknown arguments are gathered and reported together instead of stopping at the first. "bar"
  // is listed too because --foo takes no known value, the valid -p rule is not, and "not_ros" lies
  // after "--" and so is no concern of the check.
  EXPECT_EQ(
    what_of<exceptions::UnknownROSArgsError>([&] {
      parse_arguments(ros_args({"--foo", "bar", "-p", "ok:=1", "--", "not_ros"}));
    }),
    "found unknown ROS arguments: '--foo', 'bar'");

  // Accepted and otherwise ignored.
  const Arguments extras = parse_arguments(ros_args(
    {"-e", "/enc", "--log-config-file", "log.cfg", "--disable-rosout-logs", "--enable-stdout-logs",
     "--disable-external-lib-logs", "--enclave", "/enc2"}));
  // The enclave is given twice, once in the short and once in the long form; the later one is
  // kept.
  EXPECT_EQ(extras.enclave, "/enc2");
  EXPECT_EQ(extras.log_config_file, "log.cfg");
  EXPECT_EQ(extras.rosout_logs_enabled, false);
  EXPECT_EQ(extras.stdout_logs_enabled, true);
  EXPECT_EQ(extras.external_lib_logs_enabled, false);

  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>([&] { parse_arguments(ros_args({"-e"})); }),
    "failed to initialize rcl: Couldn't parse trailing -e flag. No enclave path provided., at " +
      kArgumentsC + ":503");
}

// Rules are tried in command-line order and the first one that fits the node is used. A rule may
// be limited to one node by a name and colon in front; a rule without it fits all nodes.
TEST(ParseArgumentsTest, remaps_of_node_name_and_namespace)
{
  const Arguments args = parse_arguments(ros_args(
    {"-r", "other:__node:=renamed_other", "-r", "__node:=n", "--remap", "__name:=late", "-r",
     "__ns:=/robot", "-r", "chatter:=/talk", "-r", "lonely:__ns:=/solo"}));
  EXPECT_EQ(args.remapped_node_name("demo"), "n");  // the first rule that applies wins
  // The rule for "other" comes first and fits here. For "demo" it is skipped, and "__node:=n" is
  // taken before the later "__name:=late".
  EXPECT_EQ(args.remapped_node_name("other"), "renamed_other");
  EXPECT_EQ(args.remapped_namespace("demo", ""), "/robot");
  // The general "__ns:=/robot" stands before "lonely:__ns:=/solo", so order decides and not how
  // specific a rule is. The next checks use the specific rule alone to show that it works.
  EXPECT_EQ(args.remapped_namespace("lonely", "/x"), "/robot");
  const Arguments only_lonely = parse_arguments(ros_args({"-r", "lonely:__ns:=/solo"}));
  EXPECT_EQ(only_lonely.remapped_namespace("lonely", "/x"), "/solo");
  // No rule fits this node, so the namespace passed in comes back unchanged.
  EXPECT_EQ(only_lonely.remapped_namespace("other", "/x"), "/x");
  EXPECT_EQ(parse_arguments({"prog"}).remapped_node_name("demo"), "demo");
  ASSERT_EQ(args.remaps.size(), 6u);
  // The remaps keep the command-line order, so the topic rule, given fifth, is at index 4.
  EXPECT_EQ(args.remaps[4].from, "chatter");
  EXPECT_EQ(args.remaps[4].to, "/talk");

  // The deprecated form outside --ros-args still applies.
  EXPECT_EQ(parse_arguments({"prog", "__node:=old_style"}).remapped_node_name("demo"), "old_style");

  // Bad in turn are a namespace without a leading slash, a hyphen in a node name, a slash in a
  // node name, and a rule without ":=".
  for (const char * rule : {"__ns:=relative", "__node:=bad-name", "__node:=a/b", "justaname"}) {
    SCOPED_TRACE(rule);
    const std::string what = what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"-r", rule}));
    });
    EXPECT_EQ(
      what.rfind(
        std::string("failed to initialize rcl: Couldn't parse remap rule: '-r ") + rule +
          "'. Error: ",
        0),
      0u)
      << what;
    // The detail between "Error: " and this location is not pinned; only the start of the message
    // and the reporting place are.
    EXPECT_NE(what.find(", at " + kArgumentsC + ":371"), std::string::npos) << what;
  }
}

// Checks the parsed list first, then its effect on the process-wide logging state, then the
// messages for unusable levels.
TEST(ParseArgumentsTest, log_levels)
{
  const Arguments args = parse_arguments(ros_args(
    {"--log-level", "debug", "--log-level", "WARN", "--log-level", "ll:=Error", "--log-level",
     "a.b:=fatal"}));
  // An empty name stands for the default logger. Repeated entries are kept in order and not
  // merged, so applying them in sequence lets the last one win: WARN over DEBUG. Level names are
  // read without regard to case.
  const std::vector<std::pair<std::string, int>> expected = {
    {"", RCUTILS_LOG_SEVERITY_DEBUG},
    {"", RCUTILS_LOG_SEVERITY_WARN},
    {"ll", RCUTILS_LOG_SEVERITY_ERROR},
    {"a.b", RCUTILS_LOG_SEVERITY_FATAL}};
  EXPECT_EQ(args.log_levels, expected);

  // The default level is shared by the whole process, so it is saved here and put back below to
  // keep later tests from running at WARN.
  const int previous_default = rcutils_logging_get_default_logger_level();
  args.apply_log_levels();
  EXPECT_EQ(rcutils_logging_get_default_logger_level(), RCUTILS_LOG_SEVERITY_WARN);
  EXPECT_EQ(rcutils_logging_get_logger_level("ll"), RCUTILS_LOG_SEVERITY_ERROR);
  // "a.b.c" has no level of its own and inherits from its nearest ancestor "a.b". That is why the
  // effective level is asked for and not the set one.
  EXPECT_EQ(rcutils_logging_get_logger_effective_level("a.b.c"), RCUTILS_LOG_SEVERITY_FATAL);
  rcutils_logging_set_default_logger_level(previous_default);

  const std::string prefix = "failed to initialize rcl: ";
  // Two locations follow each other: first where the level was rejected, then where the flag
  // handling passed the error on.
  const std::string bad_level = ". Error: Argument does not use a valid severity level, at " +
                                kArgumentsC + ":1806, at " + kArgumentsC + ":432";
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"--log-level", "verbose"}));
    }),
    prefix + "Couldn't parse log level: '--log-level verbose'" + bad_level);
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"--log-level", "ll:=loud"}));
    }),
    prefix + "Couldn't parse log level: '--log-level ll:=loud'" + bad_level);
  // An empty logger name before ":=" is refused even though the level is valid, and reports its
  // own inner location.
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"--log-level", ":=debug"}));
    }),
    prefix +
      "Couldn't parse log level: '--log-level :=debug'. Error: Argument has an invalid "
      "logger item that name is empty, at " +
      kArgumentsC + ":1754, at " + kArgumentsC + ":432");
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>(
      [&] { parse_arguments(ros_args({"--log-level"})); }),
    prefix + "Couldn't parse trailing log level flag: '--log-level'. No log level provided., at " +
      kArgumentsC + ":436");
}

// A failure in the process's global arguments is logged and thrown. The same failure in a node's
// own options is only thrown, and with a different prefix.
TEST(ParseArgumentsTest, global_failures_log_for_rcl_and_node_options_ones_do_not)
{
  // gtest allows one stderr capture at a time, so each must be ended with GetCapturedStderr before
  // the next starts.
  testing::internal::CaptureStderr();
  EXPECT_THROW(
    parse_arguments(ros_args({"--log-level", "verbose"})), exceptions::RCLInvalidROSArgsError);
  const std::string global_log = testing::internal::GetCapturedStderr();
  // The line is checked in two pieces because a part that varies stands between the brackets.
  EXPECT_NE(global_log.find("[ERROR] ["), std::string::npos) << global_log;
  EXPECT_NE(global_log.find("] [rcl]: Failed to parse global arguments\n"), std::string::npos)
    << global_log;

  testing::internal::CaptureStderr();
  const std::string what = what_of<exceptions::RCLInvalidROSArgsError>([&] {
    // The list starts directly with --ros-args: unlike a command line, node options are given here
    // without a program name.
    parse_arguments(
      {"--ros-args", "--log-level", "verbose"}, rclcpp::detail::ArgumentSource::node_options);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The prefix is "failed to parse arguments", not "failed to initialize rcl", so the message
  // tells which set of arguments was bad.
  EXPECT_EQ(what.rfind("failed to parse arguments: Couldn't parse log level: ", 0), 0u) << what;
}

// "*" stands for exactly one name between slashes and "**" for any number of them, including none.
TEST(NodePatternTest, wildcards_and_exact_names)
{
  struct Case
  {
    const char * pattern;
    const char * fqn;
    bool matches;
  };
  const std::vector<Case> cases = {
    {"/**", "/a", true},         {"/**", "/ns/a", true},        {"/*", "/a", true},
    {"/*", "/ns/a", false},      {"/ns/*", "/ns/a", true},      {"/ns/*", "/ns/b/c", false},
    {"/ns/**", "/ns/b/c", true}, {"/ns/**", "/other/b", false}, {"/n", "/n", true},
    {"/n", "/nn", false},        {"/n", "/ns/n", false},        {"/*/n", "/ns/n", true},
    {"/ns/**", "/ns", true},
  };
  for (const auto & c : cases) {
    EXPECT_EQ(rclcpp::detail::node_pattern_matches(c.pattern, c.fqn), c.matches)
      << c.pattern << " vs " << c.fqn;
  }
}

// ---------------------------------------------------------------------------------------------
// Params files

class ParamsFileTest : public ::testing::Test
{
protected:
  /// what() of parsing --params-file with this content.
  std::string error_for(const std::string & content)
  {
    // The same file name is reused for each content, so a test can work out the path in the
    // expected message by writing that name again.
    const std::string path = dir_.write("case.yaml", content);
    return what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"--params-file", path}));
    });
  }

  // Wraps the parser's own error, including its location, in the text that surrounds it for a
  // --params-file argument.
  std::string expected(const std::string & path, const std::string & error)
  {
    return "failed to initialize rcl: Couldn't parse params file: '--params-file " + path +
           "'. Error: " + error + ", at " + kArgumentsC + ":406";
  }

  // gtest builds a new fixture for each test, so each test gets its own directory, removed when
  // the test ends.
  TempDir dir_;
};

// One file holds sections for several nodes and wildcards. Matching sections are merged in order,
// a later value replacing an earlier one of the same name, and each node sees just the result for
// its full name.
TEST_F(ParamsFileTest, layouts_wildcards_and_precedence)
{
  const std::string path = dir_.write(
    "params.yaml",
    "/**:\n"
    "  ros__parameters:\n"
    "    everywhere: 1\n"
    "    shared: from_wildcard\n"
    "/*:\n"
    "  ros__parameters:\n"
    "    top_level_only: true\n"
    "q3:\n"
    "  ros__parameters:\n"
    "    activate_delay_ms: 250\n"
    "    order: [cam, lidar]\n"
    "    limits:\n"
    "      low: 0.5\n"
    "      nested: {deep: 'x'}\n"
    "    shared: from_q3\n"
    "/robot:\n"
    "  drive:\n"
    "    ros__parameters:\n"
    "      speed: 2.5\n"
    "  arm:\n"
    "    ros__parameters:\n"
    "      joints: [1, 2, 3]\n"
    "/robot/*:\n"
    "  ros__parameters:\n"
    "    in_robot: yes\n"
    "other_node:\n"
    "  ros__parameters:\n"
    "    activate_delay_ms: 500\n");
  // The rule names a node, so it concerns q3 and not the other nodes in the file. It follows the
  // file on the command line and is therefore applied after it.
  const Arguments args =
    parse_arguments(ros_args({"--params-file", path, "-p", "q3:activate_delay_ms:=300"}));
  EXPECT_EQ(args.params_files, std::vector<std::string>{path});

  const auto q3 = args.parameter_overrides_for("/q3");
  const std::map<std::string, ParameterValue> expected_q3 = {
    {"everywhere", ParameterValue(1)},
    {"shared", ParameterValue("from_q3")},
    {"top_level_only", ParameterValue(true)},
    {"activate_delay_ms", ParameterValue(300)},  // the later -p wins
    {"order", ParameterValue(std::vector<std::string>{"cam", "lidar"})},
    {"limits.low", ParameterValue(0.5)},
    {"limits.nested.deep", ParameterValue("x")},
  };
  EXPECT_EQ(q3, expected_q3);

  const auto drive = args.parameter_overrides_for("/robot/drive");
  const std::map<std::string, ParameterValue> expected_drive = {
    {"everywhere", ParameterValue(1)},
    {"shared", ParameterValue("from_wildcard")},
    {"speed", ParameterValue(2.5)},
    {"in_robot", ParameterValue(true)},
  };
  EXPECT_EQ(drive, expected_drive);
  EXPECT_EQ(
    args.parameter_overrides_for("/robot/arm").at("joints"),
    ParameterValue(std::vector<int64_t>{1, 2, 3}));
  // A file for another node name is silently ignored.
  EXPECT_EQ(args.parameter_overrides_for("/q2").count("activate_delay_ms"), 0u);
}

// Compares whole messages, with the line number in the YAML and the location in the parser.
TEST_F(ParamsFileTest, recorded_malformed_files)
{
  struct Case
  {
    const char * content;
    std::string error;
  };
  // In the third row the bracket is not closed, so the text of the next line is read as part of
  // the sequence. The error is therefore a string among integers and not a missing bracket. The
  // last row has a value directly under the node name, without ros__parameters in between.
  const std::vector<Case> cases = {
    {"q1:\n  ros__parameters:\n    activate_delay_ms: 5\n   fail_activate: true\n",
     "Error parsing a event near line 4, at " + kParseC + ":769"},
    {"q1:\n  ros__parameters:\n    activate_delay_ms: \"5\n    fail_activate: true\n",
     "Error parsing a event near line 3, at " + kParseC + ":769"},
    {"q1:\n  ros__parameters:\n    activate_delay_ms: [1, 2\n    fail_activate: true\n",
     "Sequence should be of same type. Value type 'string' do not belong at line_num 3, at " +
       kParseC + ":422"},
    {"q6:\n  activate_delay_ms: 125\n",
     "Cannot have a value before ros__parameters at line 2, at " + kParseC + ":793"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.content);
    // Both sides write the same content to the same file, so the order in which they are evaluated
    // does not matter. The second write is there for the path it returns.
    EXPECT_EQ(error_for(c.content), expected(dir_.write("case.yaml", c.content), c.error));
  }
  // The path is the one given on the command line.
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>([&] {
      parse_arguments(ros_args({"--params-file", "nonexistent.yaml"}));
    }),
    expected("nonexistent.yaml", "Error opening YAML file, at " + kParserC + ":270"));
  // A flag without its value is reported from a different place than an unreadable file, 410
  // against 406.
  EXPECT_EQ(
    what_of<exceptions::RCLInvalidROSArgsError>(
      [&] { parse_arguments(ros_args({"--params-file"})); }),
    "failed to initialize rcl: Couldn't parse trailing --params-file flag. No file path "
    "provided., at " +
      kArgumentsC + ":410");
}

TEST_F(ParamsFileTest, other_structural_errors)
{
  struct Case
  {
    const char * content;
    const char * error_start;
  };
  const std::vector<Case> cases = {
    {"ros__parameters:\n  a: 1\n", "There are no node names before ros__parameters at line 1"},
    {"n:\n  ros__parameters:\n    a:\n", "No value at line 3"},
    {"n:\n  ros__parameters:\n    a: &x 1\n    b: *x\n", "Will not support aliasing at line 4\n"},
    {"n:\n  ros__parameters:\n    [a]: 1\n", "Sequences cannot be key at line 3"},
    {"n:\n  ros__parameters:\n    a: [1, 2.5]\n",
     "Sequence should be of same type. Value type 'double' do not belong at line_num 3"},
    {"n:\n  ros__parameters:\n    a: {b: 1\n", "Error parsing a event near line 3"},
    // Cut off by the end of the file, no newline.
    {"n:\n  ros__parameters:\n    a: [1, 2", "Error parsing a event near line 3"},
    {"n:\n  ros__parameters:\n    a: [1, b",
     "Sequence should be of same type. Value type 'string' do not belong at line_num 3"},
    // Where yaml-cpp is more lenient than libyaml: the line libyaml reports.
    {"n:\n  ros__parameters:\n\ta: 1\n", "Error parsing a event near line 2,"},
    {"n:\n  ros__parameters:\n    a: |\n      x\n    \tb\n", "Error parsing a event near line 3,"},
    {"n:\n  ros__parameters:\n    a: 1\n    b\n    c: 2\n", "Error parsing a event near line 3,"},
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.content);
    const std::string what = error_for(c.content);
    // Searching together with "'. Error: " ties the text to the start of the parser's error, so it
    // cannot match somewhere inside the message.
    EXPECT_NE(what.find(std::string("'. Error: ") + c.error_start), std::string::npos) << what;
  }
  // Tabs inside a block scalar are fine.
  const std::string fine =
    dir_.write("fine.yaml", "n:\n  ros__parameters:\n    text: |\n      a\n      \tb\n");
  // The block's indent of six spaces is taken off both lines. The tab after it belongs to the text
  // and stays, as does the final newline.
  EXPECT_EQ(
    parse_arguments(ros_args({"--params-file", fine})).parameter_overrides_for("/n").at("text"),
    ParameterValue("a\n\tb\n"));

  // An empty sequence gives a parameter without a value; rclcpp refuses it at the node.
  const std::string path = dir_.write("empty.yaml", "n:\n  ros__parameters:\n    a: []\n");
  // Parsing succeeds here; the missing value is noticed once the overrides for a matching node are
  // collected.
  const Arguments args = parse_arguments(ros_args({"--params-file", path}));
  EXPECT_EQ(
    what_of<exceptions::InvalidParameterValueException>(
      [&] { args.parameter_overrides_for("/n"); }),
    "No parameter value set");
}

// ---------------------------------------------------------------------------------------------
// The same through a real process: the demo node reports what rclcpp throws.

class StartupErrorsTest : public ::testing::Test
{
protected:
  // Skips the tests, rather than failing them, if the demo program cannot be executed. GTEST_SKIP
  // in SetUp keeps the test body from running.
  void SetUp() override
  {
    demo_ = test_support::bin_path("demo_lifecycle_node");
    if (::access(demo_.c_str(), X_OK) != 0) {
      GTEST_SKIP() << demo_ << " is not built";
    }
  }

  // Runs the demo with the arguments in a ROS section and returns its exit code and both output
  // streams. The 30 second limit keeps a node that starts up against expectation from blocking the
  // test run.
  test_support::CommandResult run(const std::vector<std::string> & args)
  {
    std::vector<std::string> argv = {demo_, "--ros-args"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_and_capture(argv, 30s);
  }

  std::string demo_;
  TempDir dir_;
};

// The two failures arise at different stages: the wrong type when the node declares its parameter,
// the malformed file already while the arguments are parsed.
TEST_F(StartupErrorsTest, wrong_type_and_malformed_file_fail_at_startup)
{
  // "abc" is a valid parameter value as far as the command line goes, so parsing accepts it as a
  // string. It is refused when the demo declares the parameter as an integer.
  const auto wrong_type = run({"-r", "__node:=p1", "-p", "activate_delay_ms:=abc"});
  // Fatal, because the exit code and output say nothing about the error if the process had to be
  // stopped at the time limit.
  ASSERT_FALSE(wrong_type.timed_out);
  EXPECT_NE(wrong_type.exit_code, 0) << wrong_type.err;
  EXPECT_NE(
    wrong_type.err.find(
      "parameter 'activate_delay_ms' has invalid type: Wrong parameter type, parameter "
      "{activate_delay_ms} is of type {integer}, setting it to {string} is not allowed."),
    std::string::npos)
    << wrong_type.err;
  EXPECT_EQ(wrong_type.out, "");

  const std::string bad = dir_.write(
    "bad_indent.yaml",
    "q1:\n  ros__parameters:\n    activate_delay_ms: 5\n   fail_activate: true\n");
  const auto malformed = run({"-r", "__node:=q1", "--params-file", bad});
  ASSERT_FALSE(malformed.timed_out);
  EXPECT_NE(malformed.exit_code, 0) << malformed.err;
  const size_t logged = malformed.err.find("] [rcl]: Failed to parse global arguments\n");
  const size_t thrown = malformed.err.find(
    "failed to initialize rcl: Couldn't parse params file: '--params-file " + bad +
    "'. Error: Error parsing a event near line 4, at " + kParseC + ":769, at " + kArgumentsC +
    ":406");
  // Both positions must be found before they are compared. npos is the largest size_t, so a
  // missing exception text would otherwise satisfy the order check.
  ASSERT_NE(logged, std::string::npos) << malformed.err;
  ASSERT_NE(thrown, std::string::npos) << malformed.err;
  // The log line is written before the exception is thrown, so it has to come first in stderr.
  EXPECT_LT(logged, thrown);
}

// Success is shown through a failure: the node has to read the value from the file before it can
// reject it.
TEST_F(StartupErrorsTest, matching_params_file_is_applied)
{
  const std::string file =
    dir_.write("q3.yaml", "/**:\n  ros__parameters:\n    activate_result: bogus\n");
  // The demo refuses an unknown result name: proof the wildcard file reached the node.
  const auto result = run({"-r", "__node:=q3", "--params-file", file});
  ASSERT_FALSE(result.timed_out);
  EXPECT_NE(result.exit_code, 0);
  // The value is given in the file and not on the command line, so its appearance in the error
  // output comes from the loaded parameter.
  EXPECT_NE(result.err.find("bogus"), std::string::npos) << result.err;
}
