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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/node_interfaces/node_graph_interface.hpp"

namespace rclcpp
{
namespace detail
{

/// One graph per DDS context, shared by its nodes, fed by discovery from its creation on. As
/// rmw's discovery thread, a thread of its own takes what arrives at once: the node lists of
/// ros_discovery_info are kept in full until taken, one per change of every peer.
class GraphCache
{
public:
  explicit GraphCache(dds_entity_t participant)
  : graph_(participant), thread_([this] { take_discovery(); })
  {
  }

  ~GraphCache()
  {
    stop_ = true;
    graph_.wake();
    thread_.join();
  }

  GraphCache(const GraphCache &) = delete;
  GraphCache & operator=(const GraphCache &) = delete;

  static std::shared_ptr<GraphCache> for_context(const std::shared_ptr<DdsContext> & dds)
  {
    static std::mutex mutex;
    static std::map<DdsContext *, std::pair<std::weak_ptr<DdsContext>, std::weak_ptr<GraphCache>>>
      caches;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = caches.begin(); it != caches.end();) {
      it = it->second.first.expired() || it->second.second.expired() ? caches.erase(it)
                                                                     : std::next(it);
    }
    auto & entry = caches[dds.get()];
    auto cache = entry.second.lock();
    if (!cache) {
      cache = std::make_shared<GraphCache>(dds->participant());
      entry = {dds, cache};
    }
    return cache;
  }

  std::vector<std::string> node_names()
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    primed_changed_.wait(lock, [this] { return primed_; });
    std::vector<std::string> names;
    graph_.for_each_node([&names](const GraphNode & node) {
      std::string name = node.node_namespace;
      name += name.empty() || name.back() != '/' ? "/" : "";
      name += node.node_name;
      if (name.front() != '/') {
        name = "/" + name;
      }
      names.push_back(std::move(name));
    });
    return names;
  }

  /// `of` applied to the node, or false when the graph has no such node.
  bool with_node(
    const std::string & node_name, const std::string & namespace_,
    const std::function<void(const DdsGraph &, const GraphNode &)> & of)
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    primed_changed_.wait(lock, [this] { return primed_; });
    const GraphNode * node = graph_.find_node(node_name, namespace_);
    if (node == nullptr) {
      return false;
    }
    of(graph_, *node);
    return true;
  }

  void add_event(const rclcpp::Event::SharedPtr & event)
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.erase(
      std::remove_if(
        events_.begin(), events_.end(), [](const auto & weak) { return weak.expired(); }),
      events_.end());
    events_.push_back(event);
  }

private:
  void take_discovery()
  {
    {
      std::lock_guard<std::shared_mutex> lock(mutex_);
      // Node lists of participants already known arrive shortly after the reader matches them.
      graph_.settle(std::chrono::milliseconds(0), std::chrono::milliseconds(100), false);
      primed_ = true;
    }
    primed_changed_.notify_all();
    while (!stop_) {
      if (!graph_.wait(std::chrono::seconds(1))) {
        return;  // the context is shut down
      }
      bool changed = false;
      {
        std::lock_guard<std::shared_mutex> lock(mutex_);
        changed = graph_.update();
      }
      if (changed) {
        notify_change();
      }
    }
  }

  void notify_change()
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    for (const auto & weak : events_) {
      if (auto event = weak.lock()) {
        event->set();
      }
    }
  }

  // Shared by the questions: a client with a thousand servers asks by node before each call,
  // from a thread per server, and only the discovery thread changes the graph.
  std::shared_mutex mutex_;
  std::condition_variable_any primed_changed_;
  bool primed_ = false;
  std::atomic<bool> stop_{false};
  std::mutex events_mutex_;
  std::vector<rclcpp::Event::WeakPtr> events_;
  DdsGraph graph_;
  std::thread thread_;
};

}  // namespace detail

namespace node_interfaces
{

NodeGraphInterface::NodeGraphInterface(rclcpp::Context::SharedPtr context)
: dds_(context->get_dds())
{
}

NodeGraphInterface::~NodeGraphInterface() = default;

std::shared_ptr<detail::GraphCache> NodeGraphInterface::cache() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cache_) {
    const auto dds = dds_.lock();
    if (!dds) {
      return nullptr;
    }
    cache_ = detail::GraphCache::for_context(dds);
  }
  return cache_;
}

std::vector<std::string> NodeGraphInterface::get_node_names() const
{
  const auto graph = cache();
  return graph ? graph->node_names() : std::vector<std::string>();
}

namespace
{

std::map<std::string, std::vector<std::string>> AsVectors(
  const detail::ServiceNamesAndTypes & names)
{
  std::map<std::string, std::vector<std::string>> out;
  for (const auto & entry : names) {
    out[entry.first].assign(entry.second.begin(), entry.second.end());
  }
  return out;
}

// As rclcpp, which throws what rcl reports for a node the graph does not have.
[[noreturn]] void ThrowNoNode(const char * what, const std::string & node_name)
{
  throw std::runtime_error(
    std::string("failed to get ") + what + " by node: Node name not found: " + node_name);
}

}  // namespace

std::map<std::string, std::vector<std::string>>
NodeGraphInterface::get_service_names_and_types_by_node(
  const std::string & node_name, const std::string & namespace_) const
{
  std::map<std::string, std::vector<std::string>> out;
  const auto graph = cache();
  if (
    !graph || !graph->with_node(node_name, namespace_, [&out](const auto & dds, const auto & node) {
      out = AsVectors(dds.services_of_node(node));
    })) {
    ThrowNoNode("service names and types", node_name);
  }
  return out;
}

std::map<std::string, std::vector<std::string>>
NodeGraphInterface::get_publisher_names_and_types_by_node(
  const std::string & node_name, const std::string & namespace_, bool no_demangle) const
{
  std::map<std::string, std::vector<std::string>> out;
  const auto graph = cache();
  if (
    !graph || !graph->with_node(
                node_name, namespace_, [&out, no_demangle](const auto & dds, const auto & node) {
                  out = AsVectors(dds.writers_of_node(node, no_demangle));
                })) {
    ThrowNoNode("publisher names and types", node_name);
  }
  return out;
}

rclcpp::Event::SharedPtr NodeGraphInterface::get_graph_event()
{
  auto event = rclcpp::Event::make_shared();
  if (const auto graph = cache()) {
    graph->add_event(event);
  }
  return event;
}

}  // namespace node_interfaces
}  // namespace rclcpp
