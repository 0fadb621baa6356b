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

#include "rclcpp/parameter_value.hpp"

#include <ios>
#include <sstream>
#include <string>
#include <vector>

namespace rclcpp
{

// Holds one parameter as a type tag plus a payload field for that type, and compares or prints it
// by that tag. Each constructor that takes a value sets the tag and its matching field together,
// widening int and float inputs so that later code meets one integer and one floating kind.
// Equality and the text form of a value both switch on the tag and read just the field it names.
// Arrays share one formatting helper.
std::string to_string(ParameterType type)
{
  switch (type) {
    case PARAMETER_NOT_SET:
      return "not set";
    case PARAMETER_BOOL:
      return "bool";
    case PARAMETER_INTEGER:
      return "integer";
    case PARAMETER_DOUBLE:
      return "double";
    case PARAMETER_STRING:
      return "string";
    case PARAMETER_BYTE_ARRAY:
      return "byte_array";
    case PARAMETER_BOOL_ARRAY:
      return "bool_array";
    case PARAMETER_INTEGER_ARRAY:
      return "integer_array";
    case PARAMETER_DOUBLE_ARRAY:
      return "double_array";
    case PARAMETER_STRING_ARRAY:
      return "string_array";
  }
  // Reached when the argument holds a number outside the enumerators. Leaving out a default case
  // lets compilers warn when a new enumerator is not handled above.
  return "unknown type";
}

std::ostream & operator<<(std::ostream & os, ParameterType type) { return os << to_string(type); }

ParameterValue::ParameterValue() = default;

ParameterValue::ParameterValue(const bool bool_value)
: type_(PARAMETER_BOOL), bool_value_(bool_value)
{
}

// Without this overload a plain int argument would be ambiguous, since int converts equally well
// to bool, int64_t and double.
ParameterValue::ParameterValue(const int int_value)
: type_(PARAMETER_INTEGER), integer_value_(int_value)
{
}

ParameterValue::ParameterValue(const int64_t int_value)
: type_(PARAMETER_INTEGER), integer_value_(int_value)
{
}

// Widening is exact but keeps float rounding: 0.1f becomes about 0.100000001, so it does not equal
// a value built from the double 0.1.
ParameterValue::ParameterValue(const float double_value)
: type_(PARAMETER_DOUBLE), double_value_(static_cast<double>(double_value))
{
}

ParameterValue::ParameterValue(const double double_value)
: type_(PARAMETER_DOUBLE), double_value_(double_value)
{
}

ParameterValue::ParameterValue(const std::string & string_value)
: type_(PARAMETER_STRING), string_value_(string_value)
{
}

// Keeps string literals from choosing the bool overload, because pointer to bool outranks the
// conversion to std::string. The pointer must be non-null and null-terminated.
ParameterValue::ParameterValue(const char * string_value)
: ParameterValue(std::string(string_value))
{
}

ParameterValue::ParameterValue(const std::vector<uint8_t> & byte_array_value)
: type_(PARAMETER_BYTE_ARRAY), byte_array_value_(byte_array_value)
{
}

ParameterValue::ParameterValue(const std::vector<bool> & bool_array_value)
: type_(PARAMETER_BOOL_ARRAY), bool_array_value_(bool_array_value)
{
}

// The iterator range widens element by element, as a vector of int does not convert to a vector of
// int64_t.
ParameterValue::ParameterValue(const std::vector<int> & int_array_value)
: type_(PARAMETER_INTEGER_ARRAY)
, integer_array_value_(int_array_value.begin(), int_array_value.end())
{
}

ParameterValue::ParameterValue(const std::vector<int64_t> & int_array_value)
: type_(PARAMETER_INTEGER_ARRAY), integer_array_value_(int_array_value)
{
}

ParameterValue::ParameterValue(const std::vector<float> & double_array_value)
: type_(PARAMETER_DOUBLE_ARRAY)
, double_array_value_(double_array_value.begin(), double_array_value.end())
{
}

ParameterValue::ParameterValue(const std::vector<double> & double_array_value)
: type_(PARAMETER_DOUBLE_ARRAY), double_array_value_(double_array_value)
{
}

ParameterValue::ParameterValue(const std::vector<std::string> & string_array_value)
: type_(PARAMETER_STRING_ARRAY), string_array_value_(string_array_value)
{
}

bool ParameterValue::operator==(const ParameterValue & rhs) const
{
  // No numeric conversion happens across types, so integer 1 and double 1.0 are unequal.
  if (type_ != rhs.type_) {
    return false;
  }
  switch (type_) {
    case PARAMETER_NOT_SET:
      return true;
    case PARAMETER_BOOL:
      return bool_value_ == rhs.bool_value_;
    case PARAMETER_INTEGER:
      return integer_value_ == rhs.integer_value_;
    case PARAMETER_DOUBLE:
      // Exact comparison: a NaN value is unequal even to itself, while 0.0 equals -0.0. Double
      // arrays follow the same rule per element.
      return double_value_ == rhs.double_value_;
    case PARAMETER_STRING:
      return string_value_ == rhs.string_value_;
    case PARAMETER_BYTE_ARRAY:
      return byte_array_value_ == rhs.byte_array_value_;
    case PARAMETER_BOOL_ARRAY:
      return bool_array_value_ == rhs.bool_array_value_;
    case PARAMETER_INTEGER_ARRAY:
      return integer_array_value_ == rhs.integer_array_value_;
    case PARAMETER_DOUBLE_ARRAY:
      return double_array_value_ == rhs.double_array_value_;
    case PARAMETER_STRING_ARRAY:
      return string_array_value_ == rhs.string_array_value_;
  }
  return false;
}

bool ParameterValue::operator!=(const ParameterValue & rhs) const { return !(*this == rhs); }

namespace
{

// PrintType is the type each element is cast to before streaming; uint8_t needs int here, or it
// would print as a character. An empty array gives "[]". Strings are not quoted or escaped, so one
// element "a, b" prints the same as the two elements "a" and "b".
template <typename ValType, typename PrintType = ValType>
std::string array_to_string(
  const std::vector<ValType> & array, const std::ios::fmtflags format_flags = std::ios::dec)
{
  std::stringstream out;
  out << "[";
  // The mask clears the base and boolalpha bits before setting the requested ones; without it, hex
  // would be added to the default dec.
  out.setf(format_flags, std::ios_base::basefield | std::ios::boolalpha);
  out << std::showbase;
  bool first = true;
  for (const auto & value : array) {
    if (!first) {
      out << ", ";
    }
    first = false;
    out << static_cast<PrintType>(value);
  }
  out << "]";
  return out.str();
}

}  // namespace

std::string to_string(const ParameterValue & value)
{
  switch (value.get_type()) {
    case PARAMETER_NOT_SET:
      return "not set";
    case PARAMETER_BOOL:
      return value.get<bool>() ? "true" : "false";
    case PARAMETER_INTEGER:
      return std::to_string(value.get<int64_t>());
    case PARAMETER_DOUBLE:
      // Prints six decimals, so 0.5 gives "0.500000" and 1e-7 gives "0.000000". Array elements go
      // through a stream instead, where 0.5 stays "0.5".
      return std::to_string(value.get<double>());
    case PARAMETER_STRING:
      return value.get<std::string>();
    case PARAMETER_BYTE_ARRAY:
      // Bytes 0, 10 and 255 give "[0, 0xa, 0xff]": showbase adds no prefix to zero, and digits are
      // not padded.
      return array_to_string<uint8_t, int>(value.get<std::vector<uint8_t>>(), std::ios::hex);
    case PARAMETER_BOOL_ARRAY:
      return array_to_string(value.get<std::vector<bool>>(), std::ios::boolalpha);
    case PARAMETER_INTEGER_ARRAY:
      return array_to_string(value.get<std::vector<int64_t>>());
    case PARAMETER_DOUBLE_ARRAY:
      return array_to_string(value.get<std::vector<double>>());
    case PARAMETER_STRING_ARRAY:
      return array_to_string(value.get<std::vector<std::string>>());
  }
  return "unknown type";
}

}  // namespace rclcpp
