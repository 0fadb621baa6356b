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

#ifndef SUPPORT__DOT_GRAPH_HPP_
#define SUPPORT__DOT_GRAPH_HPP_

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support
{

/// One cluster of a Graphviz graph written one statement a line, read back.
struct DotCluster
{
  std::string label;
  /// Node id -> its attributes (quotes taken off).
  std::map<std::string, std::map<std::string, std::string>> nodes;
  /// (from, to) -> the edge's attributes.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> edges;
  /// The rank=same groups in the order they appear.
  std::vector<std::set<std::string>> ranks;
};

inline std::map<std::string, std::string> DotAttributes(const std::string & text)
{
  static const std::regex attribute(R"re((\w+)=("(?:[^"\\]|\\.)*"|[^,\s]+))re");
  std::map<std::string, std::string> attributes;
  for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
    std::string value = (*it)[2].str();
    if (value.size() >= 2 && value.front() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    attributes[(*it)[1].str()] = value;
  }
  return attributes;
}

/// The clusters of `dot` by name ("cluster_..."); statements outside clusters are left out.
inline std::map<std::string, DotCluster> ParseDotClusters(const std::string & dot)
{
  static const std::regex open(R"(^\s*subgraph (\w+) \{$)");
  static const std::regex label(R"re(^\s*label="([^"]*)";$)re");
  static const std::regex node(R"re(^\s*"([^"]+)"(?: \[(.*)\])?;$)re");
  static const std::regex edge(R"re(^\s*"([^"]+)" -> "([^"]+)"(?: \[(.*)\])?;$)re");
  static const std::regex rank(R"(^\s*\{ rank=same;(.*)\}.*$)");
  static const std::regex id(R"re("([^"]+)")re");
  std::map<std::string, DotCluster> clusters;
  DotCluster * current = nullptr;
  std::istringstream in(dot);
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, match, open)) {
      current = &clusters[match[1].str()];
    } else if (current == nullptr) {
      continue;
    } else if (line == "  }") {
      current = nullptr;
    } else if (std::regex_match(line, match, label)) {
      current->label = match[1].str();
    } else if (std::regex_match(line, match, edge)) {
      current->edges[{match[1].str(), match[2].str()}] = DotAttributes(match[3].str());
    } else if (std::regex_match(line, match, node)) {
      current->nodes[match[1].str()] = DotAttributes(match[2].str());
    } else if (std::regex_match(line, match, rank)) {
      const std::string ids = match[1].str();
      std::set<std::string> group;
      for (std::sregex_iterator it(ids.begin(), ids.end(), id), end; it != end; ++it) {
        group.insert((*it)[1].str());
      }
      current->ranks.push_back(group);
    }
  }
  return clusters;
}

}  // namespace test_support

#endif  // SUPPORT__DOT_GRAPH_HPP_
