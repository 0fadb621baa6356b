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

#ifndef RCLCPP__DETAIL__DDS_GRAPH_HPP_
#define RCLCPP__DETAIL__DDS_GRAPH_HPP_

#include <dds/dds.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rclcpp
{
namespace detail
{

using Guid = std::array<uint8_t, 16>;

/// A node as its participant announces it on ros_discovery_info.
struct GraphNode
{
  std::string node_namespace;
  std::string node_name;
  std::vector<Guid> readers;
  std::vector<Guid> writers;

  std::string fully_qualified_name() const;
};

/// Service names mapped to their ROS types, e.g. "/n/get_state" -> {"lifecycle_msgs/srv/GetState"}.
using ServiceNamesAndTypes = std::map<std::string, std::set<std::string>>;

/// The ROS graph as one participant sees it, built as rmw_dds_common's graph cache builds it:
/// nodes from ros_discovery_info, endpoints from the DDS built-in topics, participants that
/// leave (DCPSParticipant disposals) taking their nodes with them.
class DdsGraph
{
public:
  explicit DdsGraph(dds_entity_t participant);
  ~DdsGraph();

  DdsGraph(const DdsGraph &) = delete;
  DdsGraph & operator=(const DdsGraph &) = delete;

  /// Take what discovery delivered since the last call; false when there was nothing.
  bool update();

  /// Gather discovery until the graph has settled: every ROS participant seen has delivered its
  /// node list (and, with `with_endpoints`, every endpoint those lists name is known), and no
  /// new participant turned up for `quiet`. Gives up after `cap`, or when `interrupted` says so.
  /// Returns true when settled.
  bool settle(
    std::chrono::milliseconds quiet, std::chrono::milliseconds cap, bool with_endpoints,
    const std::function<bool()> & interrupted = nullptr);

  /// Gather discovery until `found` holds for the graph taken so far, or for `cap` at most: in a
  /// large graph a participant can turn up long after the others have gone quiet. Returns
  /// whether it was found; false at once when `interrupted` says so.
  bool wait_for(
    const std::function<bool(const DdsGraph &)> & found, std::chrono::milliseconds cap,
    const std::function<bool()> & interrupted = nullptr);

  /// Block until discovery delivers something not yet taken, wake() is called or `timeout`
  /// passes. False when the participant is gone, so no wait will ever block again.
  bool wait(std::chrono::nanoseconds timeout);

  /// End the wait() of another thread.
  void wake();

  /// Every node of every known participant, this process's included, in no particular order.
  std::vector<GraphNode> nodes() const;

  /// `visit` on each node nodes() gives, in the same order, without copying them.
  void for_each_node(const std::function<void(const GraphNode &)> & visit) const;

  /// The first node nodes() gives with this name and namespace (empty and "/" alike), or null.
  /// Valid until the next update().
  const GraphNode * find_node(
    const std::string & node_name, const std::string & node_namespace) const;

  /// Services of the whole graph, from both sides (servers and clients), as `ros2 service list`.
  ServiceNamesAndTypes services() const;

  /// Topics of the whole graph (rt/ endpoints) with their ROS types, as `ros2 topic list -t`.
  ServiceNamesAndTypes topics() const;

  /// Services a node serves (its request readers).
  ServiceNamesAndTypes services_of_node(const GraphNode & node) const;

  /// Topics a node writes: DDS names and types with `no_demangle`, else its ROS topics (rt/).
  ServiceNamesAndTypes writers_of_node(const GraphNode & node, bool no_demangle) const;
  /// Whether some participant has a reader (or writer) on this DDS topic with this DDS type.
  bool has_endpoint(
    const std::string & topic_name, const std::string & type_name, bool is_reader) const;

  /// "rq/n/get_stateRequest" -> "/n/get_state"; empty when the topic is not a service topic.
  static std::string service_name_from_topic(const std::string & topic);
  /// "lifecycle_msgs::srv::dds_::GetState_Request_" -> "lifecycle_msgs/srv/GetState", or "".
  static std::string service_type_from_dds_type(const std::string & type_name);

private:
  struct Endpoint
  {
    std::string topic_name;
    std::string type_name;
    bool is_reader;
    Guid participant;
  };
  struct Participant
  {
    bool ros = false;  // announces an enclave, so it will publish its nodes
    bool has_info = false;
    std::vector<GraphNode> nodes;
  };
  // A participant whose disposal was seen. Cyclone delivers what it announces before the
  // disposal is taken, or again when it returns after a lost lease, and sends it only once, so
  // that is kept aside: dropped if the participant stays away, restored if it comes back.
  struct Departed
  {
    std::chrono::steady_clock::time_point when;
    std::optional<Participant> info;
    std::map<Guid, Endpoint> endpoints;
  };

  bool is_settled(bool with_endpoints) const;
  bool take_participants();
  bool take_endpoints(dds_entity_t reader, bool is_reader);
  bool take_discovery_info();

  dds_entity_t participant_;
  dds_entity_t participant_reader_ = 0;
  dds_entity_t publication_reader_ = 0;
  dds_entity_t subscription_reader_ = 0;
  dds_entity_t info_topic_ = 0;
  dds_entity_t info_reader_ = 0;
  dds_entity_t waitset_ = 0;
  std::map<Guid, Participant> participants_;
  std::map<Guid, Endpoint> endpoints_;
  std::map<Guid, Departed> gone_;
  std::chrono::steady_clock::time_point last_new_participant_;
};

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__DDS_GRAPH_HPP_
