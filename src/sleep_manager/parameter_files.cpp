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

#include "sleep_manager/parameter_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace sleep_manage
{

namespace
{

// Optimal string alignment: a swap of two neighbours counts once, as in "allow_fial".
size_t Distance(const std::string & a, const std::string & b)
{
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string Unquoted(const std::string & key)
{
  if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
    return key.substr(1, key.size() - 2);
  }
  return key;
}

std::vector<std::string> Lines(const std::string & path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> ParameterFiles(const std::vector<std::string> & arguments)
{
  std::vector<std::string> files;
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--params-file") {
      files.push_back(arguments[++i]);
    }
  }
  return files;
}

std::vector<std::string> ProcessArguments()
{
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> TopLevelKeys(const std::string & path)
{
  static const std::regex section(R"(^([^\s#:][^:]*):\s*(#.*)?$)");
  std::vector<std::string> keys;
  std::smatch match;
  for (const auto & line : Lines(path)) {
    if (std::regex_match(line, match, section)) {
      keys.push_back(Unquoted(match[1].str()));
    }
  }
  return keys;
}

std::vector<std::string> EmptyListKeys(const std::string & path)
{
  static const std::regex key(R"(^(\s*)([^\s#:][^:]*):\s*(\[\s*\])?\s*(#.*)?$)");
  std::vector<std::string> found;
  // The keys that enclose the current line, by indentation.
  std::vector<std::pair<size_t, std::string>> outer;
  std::smatch match;
  for (const auto & line : Lines(path)) {
    if (!std::regex_match(line, match, key)) {
      continue;
    }
    const size_t indent = match[1].length();
    while (!outer.empty() && outer.back().first >= indent) {
      outer.pop_back();
    }
    const std::string name = Unquoted(match[2].str());
    if (match[3].matched) {
      // "section.parameter": ros__parameters is only the format's wrapper, and nested keys are
      // joined with dots, as ROS 2 names the parameter.
      std::string full;
      for (size_t i = 0; i < outer.size(); ++i) {
        if (i == 0 || outer[i].second != "ros__parameters") {
          full += outer[i].second + ".";
        }
      }
      found.push_back(full + name);
    } else {
      outer.emplace_back(indent, name);
    }
  }
  return found;
}

std::string ClosestName(const std::string & name, const std::vector<std::string> & known)
{
  // Up to one slip in four characters, at most three: close enough for a typo, not a new word.
  const size_t limit = std::max<size_t>(1, std::min<size_t>(3, name.size() / 4));
  std::string best;
  size_t best_distance = limit + 1;
  for (const auto & candidate : known) {
    const size_t distance = Distance(name, candidate);
    // A name with nothing in common is no typo of it, however short both are.
    if (distance < best_distance && distance < name.size()) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::string EmptyListHint(const std::vector<std::string> & arguments)
{
  std::string hint;
  for (const auto & file : ParameterFiles(arguments)) {
    for (const auto & key : EmptyListKeys(file)) {
      hint += (hint.empty() ? "" : "; ") + std::string("parameter \"") +
              key.substr(key.find('.') + 1) + "\" in " + file +
              " is an empty list, which ROS 2 cannot give a type: leave it out instead";
    }
  }
  return hint;
}

}  // namespace sleep_manage
