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

#ifndef ROS2_COMPAT__TOOLS__PYTHON_VALUES_HPP_
#define ROS2_COMPAT__TOOLS__PYTHON_VALUES_HPP_

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>

namespace ros2cli
{

// ros2cli reads values with PyYAML and prints them with Python; these give the same results.

enum class Kind
{
  Null,
  Bool,
  Int,
  Float,
  Str,
  List,
  Dict
};

/// A YAML node typed as PyYAML's safe_load types it (YAML 1.1 scalars: yes/on are booleans,
/// 0x10 and 010 are integers, 1e5 is a string).
struct Scalar
{
  Kind kind = Kind::Str;
  bool boolean = false;
  int64_t integer = 0;
  bool integer_overflow = false;  // a Python int beyond 64 bits
  double real = 0.0;
  std::string text;
};

Scalar resolve(const YAML::Node & node);

/// The name of the Python type of a value of this kind ("int", "NoneType", ...).
const char * python_type(Kind kind);

/// Python's repr() of a float: "1.0", "1e-05", "1e+16", "inf".
std::string python_float(double value);

/// Python's repr() of a one-byte bytes object: b'\x01', b'a'.
std::string python_byte(uint8_t value);

}  // namespace ros2cli

#endif  // ROS2_COMPAT__TOOLS__PYTHON_VALUES_HPP_
