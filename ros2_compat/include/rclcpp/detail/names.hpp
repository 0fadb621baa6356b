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

#ifndef RCLCPP__DETAIL__NAMES_HPP_
#define RCLCPP__DETAIL__NAMES_HPP_

#include <cstddef>
#include <optional>
#include <string>

#include "rclcpp/detail/arguments.hpp"
#include "rclcpp/exceptions.hpp"

namespace rclcpp
{
namespace detail
{

/// rmw's checks of a node name and a namespace: the problem's text, or nullptr when valid.
const char * node_name_problem(const std::string & name, size_t & index);
const char * namespace_problem(const std::string & ns, size_t & index);

/// The remap rules a node's names go through: its own arguments first, then the context's
/// (null when the node does not use global arguments).
struct RemapSources
{
  const Arguments * local = nullptr;
  const Arguments * global = nullptr;
};

/// What rcl_node_resolve_name gives: the name, or the rcl error (return code and message).
struct ResolveResult
{
  std::string name;
  std::optional<rclcpp::exceptions::RCLErrorBase> error;
  /// The failure is one rcl reports as an invalid topic or service name.
  bool name_invalid = false;
};

/// Expand, remap (unless only_expand) and validate a name as rcl_node_resolve_name does, for a
/// node with this (final) name and namespace.
ResolveResult resolve_name(
  const RemapSources & remaps, const std::string & name, const std::string & node_name,
  const std::string & node_namespace, bool is_service, bool only_expand);

/// The name a new publisher, subscription, service or client gets, or the exception rclcpp
/// throws for it; entity is "publisher", "subscription", "service" or "client".
std::string resolve_entity_name(
  const RemapSources & remaps, const std::string & name, const std::string & node_name,
  const std::string & node_namespace, bool is_service, const char * entity);

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__NAMES_HPP_
