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

#include "python_values.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>

namespace ros2cli
{

namespace
{

std::string without(const std::string & text, const char * drop)
{
  std::string out;
  for (char c : text) {
    if (std::string(drop).find(c) == std::string::npos) {
      out += c;
    }
  }
  return out;
}

// "1:30" is 90 in YAML 1.1.
template <typename T>
T sexagesimal(const std::string & digits)
{
  T value = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = digits.find(':', start);
    const std::string part = digits.substr(start, colon - start);
    value = value * 60 + static_cast<T>(std::stod(part));
    if (colon == std::string::npos) {
      return value;
    }
    start = colon + 1;
  }
}

void to_integer(Scalar & s)
{
  std::string digits = without(s.text, "_");
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  s.kind = Kind::Int;
  if (digits.find(':') != std::string::npos) {
    s.integer = sexagesimal<int64_t>(digits) * (negative ? -1 : 1);
    return;
  }
  int base = 10;
  if (digits.rfind("0b", 0) == 0) {
    base = 2;
    digits.erase(0, 2);
  } else if (digits.rfind("0x", 0) == 0) {
    base = 16;
    digits.erase(0, 2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
  }
  uint64_t magnitude = 0;
  const auto result =
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  const uint64_t limit =
    static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (result.ec == std::errc::result_out_of_range || magnitude > limit) {
    s.integer_overflow = true;
    return;
  }
  s.integer = negative ? static_cast<int64_t>(0ULL - magnitude) : static_cast<int64_t>(magnitude);
}

void to_float(Scalar & s)
{
  std::string digits = without(s.text, "_");
  for (char & c : digits) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  double sign = 1.0;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    sign = digits[0] == '-' ? -1.0 : 1.0;
    digits.erase(0, 1);
  }
  s.kind = Kind::Float;
  if (digits == ".inf") {
    s.real = sign * std::numeric_limits<double>::infinity();
  } else if (digits == ".nan") {
    s.real = std::numeric_limits<double>::quiet_NaN();
  } else if (digits.find(':') != std::string::npos) {
    s.real = sign * sexagesimal<double>(digits);
  } else {
    s.real = sign * std::stod(digits);
  }
}

}  // namespace

Scalar resolve(const YAML::Node & node)
{
  Scalar s;
  if (!node.IsDefined() || node.IsNull()) {
    s.kind = Kind::Null;
    return s;
  }
  if (node.IsSequence()) {
    s.kind = Kind::List;
    return s;
  }
  if (node.IsMap()) {
    s.kind = Kind::Dict;
    return s;
  }
  s.text = node.Scalar();
  if (node.Tag() != "?") {  // quoted: always a string
    return s;
  }
  // PyYAML's implicit resolvers (resolver.py), in its order.
  static const std::regex bool_re(
    "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
  static const std::regex true_re("yes|Yes|YES|true|True|TRUE|on|On|ON");
  static const std::regex float_re(
    "[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?"
    "|\\.[0-9_]+(?:[eE][-+][0-9]+)?"
    "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
    "|[-+]?\\.(?:inf|Inf|INF)"
    "|\\.(?:nan|NaN|NAN)");
  static const std::regex int_re(
    "[-+]?0b[0-1_]+"
    "|[-+]?0[0-7_]+"
    "|[-+]?(?:0|[1-9][0-9_]*)"
    "|[-+]?0x[0-9a-fA-F_]+"
    "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+");
  static const std::regex null_re("~|null|Null|NULL|");
  if (std::regex_match(s.text, bool_re)) {
    s.kind = Kind::Bool;
    s.boolean = std::regex_match(s.text, true_re);
  } else if (std::regex_match(s.text, float_re)) {
    to_float(s);
  } else if (std::regex_match(s.text, int_re)) {
    to_integer(s);
  } else if (std::regex_match(s.text, null_re)) {
    s.kind = Kind::Null;
  }
  return s;
}

const char * python_type(Kind kind)
{
  switch (kind) {
    case Kind::Null:
      return "NoneType";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::Str:
      return "str";
    case Kind::List:
      return "list";
    case Kind::Dict:
      return "dict";
  }
  return "object";
}

std::string python_float(double value)
{
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  // The shortest digits that read back as the same double, placed as repr() places them:
  // positional from 1e-4 up to 1e16, else with an exponent of at least two digits.
  char buffer[64];
  const auto end =
    std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(value), std::chars_format::scientific)
      .ptr;
  const std::string text(buffer, end);
  const size_t e = text.find('e');
  const std::string digits = without(text.substr(0, e), ".");
  const int exponent = std::stoi(text.substr(e + 1));
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  std::string out = std::signbit(value) ? "-" : "";
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= count) {
      out += digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
    } else {
      out += digits.substr(0, static_cast<size_t>(point)) + "." +
             digits.substr(static_cast<size_t>(point));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (count > 1) {
    out += "." + digits.substr(1);
  }
  char exponent_text[16];
  std::snprintf(
    exponent_text, sizeof(exponent_text), "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exponent_text;
}

std::string python_byte(uint8_t value)
{
  if (value == '\'') {
    return "b\"'\"";
  }
  std::string out = "b'";
  if (value == '\\') {
    out += "\\\\";
  } else if (value == '\t') {
    out += "\\t";
  } else if (value == '\n') {
    out += "\\n";
  } else if (value == '\r') {
    out += "\\r";
  } else if (value >= 0x20 && value < 0x7f) {
    out += static_cast<char>(value);
  } else {
    char hex[8];
    std::snprintf(hex, sizeof(hex), "\\x%02x", value);
    out += hex;
  }
  return out + "'";
}

}  // namespace ros2cli
