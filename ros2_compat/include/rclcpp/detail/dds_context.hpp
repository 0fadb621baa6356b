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

#ifndef RCLCPP__DETAIL__DDS_CONTEXT_HPP_
#define RCLCPP__DETAIL__DDS_CONTEXT_HPP_

#include <dds/dds.h>

#include <cstdint>
#include <memory>
#include <string>

namespace rclcpp
{
namespace detail
{

/// The one DDS participant of a context, with the ROS graph bookkeeping it publishes.
class DdsContext
{
public:
  /// Create the participant on the given domain (loopback-only unless configured otherwise).
  static std::shared_ptr<DdsContext> create(size_t domain_id);
  virtual ~DdsContext() = default;

  virtual dds_entity_t participant() const = 0;

  /// Announce a node in ros_discovery_info; returns a handle for the calls below.
  virtual int64_t add_node(const std::string & node_namespace, const std::string & node_name) = 0;
  virtual void remove_node(int64_t node) = 0;
  /// Record a reader or writer as belonging to a node (republishes the discovery info).
  virtual void add_endpoint(int64_t node, dds_entity_t endpoint, bool is_reader) = 0;
  virtual void remove_endpoint(int64_t node, dds_entity_t endpoint) = 0;

  /// GUID of the participant (the first 16 bytes of its gid in ros_discovery_info).
  virtual dds_guid_t participant_guid() const = 0;
  /// A new id for a client or service, formatted as rmw_cyclonedds puts it in endpoint user data.
  virtual std::string new_client_service_id() = 0;

  /// Delete the participant and everything under it; later calls are no-ops.
  virtual void shutdown() = 0;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__DDS_CONTEXT_HPP_
