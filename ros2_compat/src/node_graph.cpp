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

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_graph.hpp"
#include "rclcpp/node_interfaces/node_graph_interface.hpp"

namespace rclcpp
{
namespace detail
{

/// One graph per DDS context, shared by its nodes, fed by discovery from its creation on.
class GraphCache
{
public:
  explicit GraphCache(dds_entity_t participant) : graph_(participant) {}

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
    std::lock_guard<std::mutex> lock(mutex_);
    if (!primed_) {
      // Node lists of participants already known arrive shortly after the reader matches them.
      graph_.settle(std::chrono::milliseconds(0), std::chrono::milliseconds(100), false);
      primed_ = true;
    } else {
      graph_.update();
    }
    std::vector<std::string> names;
    for (const auto & node : graph_.nodes()) {
      std::string name = node.node_namespace;
      name += name.empty() || name.back() != '/' ? "/" : "";
      name += node.node_name;
      if (name.front() != '/') {
        name = "/" + name;
      }
      names.push_back(name);
    }
    return names;
  }

private:
  std::mutex mutex_;
  DdsGraph graph_;
  bool primed_ = false;
};

}  // namespace detail

namespace node_interfaces
{

NodeGraphInterface::NodeGraphInterface(rclcpp::Context::SharedPtr context)
: cache_(detail::GraphCache::for_context(context->get_dds()))
{
}

NodeGraphInterface::~NodeGraphInterface() = default;

std::vector<std::string> NodeGraphInterface::get_node_names() const { return cache_->node_names(); }

}  // namespace node_interfaces
}  // namespace rclcpp
