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

#ifndef RCLCPP__PARAMETER_VALUE_HPP_
#define RCLCPP__PARAMETER_VALUE_HPP_

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "rcl_interfaces/msg/parameter_type.hpp"

namespace rclcpp
{

enum ParameterType : uint8_t
{
  PARAMETER_NOT_SET = rcl_interfaces::msg::ParameterType::PARAMETER_NOT_SET,
  PARAMETER_BOOL = rcl_interfaces::msg::ParameterType::PARAMETER_BOOL,
  PARAMETER_INTEGER = rcl_interfaces::msg::ParameterType::PARAMETER_INTEGER,
  PARAMETER_DOUBLE = rcl_interfaces::msg::ParameterType::PARAMETER_DOUBLE,
  PARAMETER_STRING = rcl_interfaces::msg::ParameterType::PARAMETER_STRING,
  PARAMETER_BYTE_ARRAY = rcl_interfaces::msg::ParameterType::PARAMETER_BYTE_ARRAY,
  PARAMETER_BOOL_ARRAY = rcl_interfaces::msg::ParameterType::PARAMETER_BOOL_ARRAY,
  PARAMETER_INTEGER_ARRAY = rcl_interfaces::msg::ParameterType::PARAMETER_INTEGER_ARRAY,
  PARAMETER_DOUBLE_ARRAY = rcl_interfaces::msg::ParameterType::PARAMETER_DOUBLE_ARRAY,
  PARAMETER_STRING_ARRAY = rcl_interfaces::msg::ParameterType::PARAMETER_STRING_ARRAY,
};

/// "not set", "bool", "integer", ..., "string_array".
std::string to_string(ParameterType type);

std::ostream & operator<<(std::ostream & os, ParameterType type);

/// Thrown when a parameter value is read as a type it does not hold.
class ParameterTypeException : public std::runtime_error
{
public:
  ParameterTypeException(ParameterType expected, ParameterType actual)
  : std::runtime_error("expected [" + to_string(expected) + "] got [" + to_string(actual) + "]")
  {
  }
};

/// The value of a parameter: one of the ParameterType alternatives.
class ParameterValue
{
public:
  /// A NOT_SET value.
  ParameterValue();
  explicit ParameterValue(const bool bool_value);
  explicit ParameterValue(const int int_value);
  explicit ParameterValue(const int64_t int_value);
  explicit ParameterValue(const float double_value);
  explicit ParameterValue(const double double_value);
  explicit ParameterValue(const std::string & string_value);
  explicit ParameterValue(const char * string_value);
  explicit ParameterValue(const std::vector<uint8_t> & byte_array_value);
  explicit ParameterValue(const std::vector<bool> & bool_array_value);
  explicit ParameterValue(const std::vector<int> & int_array_value);
  explicit ParameterValue(const std::vector<int64_t> & int_array_value);
  explicit ParameterValue(const std::vector<float> & double_array_value);
  explicit ParameterValue(const std::vector<double> & double_array_value);
  explicit ParameterValue(const std::vector<std::string> & string_array_value);

  ParameterType get_type() const { return type_; }

  bool operator==(const ParameterValue & rhs) const;
  bool operator!=(const ParameterValue & rhs) const;

  // Access by ParameterType; a different stored type throws ParameterTypeException.

  template <ParameterType type>
  typename std::enable_if<type == ParameterType::PARAMETER_BOOL, const bool &>::type get() const
  {
    check(type);
    return bool_value_;
  }

  template <ParameterType type>
  typename std::enable_if<type == ParameterType::PARAMETER_INTEGER, const int64_t &>::type get()
    const
  {
    check(type);
    return integer_value_;
  }

  template <ParameterType type>
  typename std::enable_if<type == ParameterType::PARAMETER_DOUBLE, const double &>::type get() const
  {
    check(type);
    return double_value_;
  }

  template <ParameterType type>
  typename std::enable_if<type == ParameterType::PARAMETER_STRING, const std::string &>::type get()
    const
  {
    check(type);
    return string_value_;
  }

  template <ParameterType type>
  typename std::enable_if<
    type == ParameterType::PARAMETER_BYTE_ARRAY, const std::vector<uint8_t> &>::type
  get() const
  {
    check(type);
    return byte_array_value_;
  }

  template <ParameterType type>
  typename std::enable_if<
    type == ParameterType::PARAMETER_BOOL_ARRAY, const std::vector<bool> &>::type
  get() const
  {
    check(type);
    return bool_array_value_;
  }

  template <ParameterType type>
  typename std::enable_if<
    type == ParameterType::PARAMETER_INTEGER_ARRAY, const std::vector<int64_t> &>::type
  get() const
  {
    check(type);
    return integer_array_value_;
  }

  template <ParameterType type>
  typename std::enable_if<
    type == ParameterType::PARAMETER_DOUBLE_ARRAY, const std::vector<double> &>::type
  get() const
  {
    check(type);
    return double_array_value_;
  }

  template <ParameterType type>
  typename std::enable_if<
    type == ParameterType::PARAMETER_STRING_ARRAY, const std::vector<std::string> &>::type
  get() const
  {
    check(type);
    return string_array_value_;
  }

  // Access by C++ type. Integral types other than bool read the integer (int64_t), floating
  // point types the double, as in rclcpp.

  template <typename type>
  typename std::enable_if<std::is_same<type, bool>::value, const bool &>::type get() const
  {
    return get<ParameterType::PARAMETER_BOOL>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_integral<type>::value && !std::is_same<type, bool>::value, const int64_t &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_INTEGER>();
  }

  template <typename type>
  typename std::enable_if<std::is_floating_point<type>::value, const double &>::type get() const
  {
    return get<ParameterType::PARAMETER_DOUBLE>();
  }

  template <typename type>
  typename std::enable_if<std::is_convertible<type, std::string>::value, const std::string &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_STRING>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_convertible<type, const std::vector<uint8_t> &>::value,
    const std::vector<uint8_t> &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_BYTE_ARRAY>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_convertible<type, const std::vector<bool> &>::value, const std::vector<bool> &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_BOOL_ARRAY>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_convertible<type, const std::vector<int> &>::value ||
      std::is_convertible<type, const std::vector<int64_t> &>::value,
    const std::vector<int64_t> &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_INTEGER_ARRAY>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_convertible<type, const std::vector<float> &>::value ||
      std::is_convertible<type, const std::vector<double> &>::value,
    const std::vector<double> &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_DOUBLE_ARRAY>();
  }

  template <typename type>
  typename std::enable_if<
    std::is_convertible<type, const std::vector<std::string> &>::value,
    const std::vector<std::string> &>::type
  get() const
  {
    return get<ParameterType::PARAMETER_STRING_ARRAY>();
  }

  template <typename type>
  typename std::enable_if<std::is_same<type, ParameterValue>::value, const ParameterValue &>::type
  get() const
  {
    return *this;
  }

private:
  void check(ParameterType expected) const
  {
    if (type_ != expected) {
      throw ParameterTypeException(expected, type_);
    }
  }

  ParameterType type_ = PARAMETER_NOT_SET;
  bool bool_value_ = false;
  int64_t integer_value_ = 0;
  double double_value_ = 0.0;
  std::string string_value_;
  std::vector<uint8_t> byte_array_value_;
  std::vector<bool> bool_array_value_;
  std::vector<int64_t> integer_array_value_;
  std::vector<double> double_array_value_;
  std::vector<std::string> string_array_value_;
};

/// The value as rclcpp prints it: "true", "42", "1.500000", "[1, 2]", "not set", ...
std::string to_string(const ParameterValue & value);

}  // namespace rclcpp

#endif  // RCLCPP__PARAMETER_VALUE_HPP_
