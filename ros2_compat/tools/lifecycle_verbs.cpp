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
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "daemon.hpp"
#include "lifecycle_msgs/msg/transition_description.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "verbs.hpp"

namespace ros2cli
{

namespace
{

using lifecycle_msgs::msg::TransitionDescription;

/// Nodes that serve `<node>/get_state` of type GetState, as ros2lifecycle finds them.
std::vector<std::string> lifecycle_node_names(const GraphSnapshot & graph, bool include_hidden)
{
  const auto & services = graph.services;
  std::vector<std::string> names;
  for (const auto & node : visible_nodes(graph, include_hidden)) {
    const std::string service = node.full_name + "/get_state";
    if (!include_hidden && is_hidden_name(service)) {
      continue;
    }
    auto it = services.find(service);
    if (it != services.end() && it->second.count("lifecycle_msgs/srv/GetState") != 0) {
      names.push_back(node.full_name);
    }
  }
  return names;
}

/// Calls one service of each node, each as soon as it is available; waits as long as it takes
/// (as ros2lifecycle does). False when a signal cut it short.
template <typename ServiceT>
bool call_each(
  Session & session, const std::vector<std::string> & services,
  const std::vector<typename ServiceT::Request::SharedPtr> & requests,
  std::vector<typename ServiceT::Response::SharedPtr> & responses)
{
  using ClientT = rclcpp::Client<ServiceT>;
  std::vector<typename ClientT::SharedPtr> clients;
  for (const auto & service : services) {
    clients.push_back(session.node()->template create_client<ServiceT>(service));
  }
  std::vector<std::optional<typename ClientT::FutureAndRequestId>> futures(clients.size());
  size_t sent = 0;
  while (sent < clients.size()) {
    for (size_t i = 0; i < clients.size(); ++i) {
      if (!futures[i] && clients[i]->service_is_ready()) {
        futures[i].emplace(clients[i]->async_send_request(requests[i]));
        ++sent;
      }
    }
    for (size_t i = 0; i < clients.size() && sent < clients.size(); ++i) {
      if (!futures[i]) {
        clients[i]->wait_for_service(std::chrono::milliseconds(50));
        break;
      }
    }
    if (Session::interrupting_signal() != 0) {
      return false;
    }
  }
  responses.clear();
  for (auto & future : futures) {
    if (!session.spin_until_complete(future->future)) {
      return false;
    }
    responses.push_back(future->get());
  }
  return true;
}

template <typename ServiceT>
bool call_one(
  Session & session, const std::string & service, typename ServiceT::Request::SharedPtr request,
  typename ServiceT::Response::SharedPtr & response)
{
  std::vector<typename ServiceT::Response::SharedPtr> responses;
  if (!call_each<ServiceT>(session, {service}, {request}, responses)) {
    return false;
  }
  response = responses.front();
  return true;
}

/// The transitions of a node: available ones, or with `graph` the whole transition graph.
bool get_transitions(
  Session & session, const std::string & node, bool graph,
  std::vector<TransitionDescription> & transitions)
{
  using lifecycle_msgs::srv::GetAvailableTransitions;
  GetAvailableTransitions::Response::SharedPtr response;
  if (!call_one<GetAvailableTransitions>(
        session, node + (graph ? "/get_transition_graph" : "/get_available_transitions"),
        std::make_shared<GetAvailableTransitions::Request>(), response)) {
    return false;
  }
  transitions = response->available_transitions;
  return true;
}

}  // namespace

ExitCode lifecycle_nodes(const Arguments & args)
{
  const auto names = lifecycle_node_names(list_graph(args, true), args.flag("all"));
  const std::set<std::string> unique(names.begin(), names.end());
  if (args.flag("count_nodes")) {
    std::printf("%zu\n", unique.size());
    return 0;
  }
  for (const auto & name : unique) {
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

ExitCode lifecycle_get(const Arguments & args)
{
  using lifecycle_msgs::srv::GetState;
  // As ros2lifecycle: the node is looked up as the listings are (the daemon's graph when one
  // runs), and called from a direct node.
  const bool single = args.values.count("node_name") != 0;
  const std::string node = single ? absolute(args.get("node_name")) : "";
  const auto names =
    lifecycle_node_names(list_graph(args, true, node), args.flag("include_hidden_nodes"));
  std::vector<std::string> targets;
  if (single) {
    if (std::find(names.begin(), names.end(), node) == names.end()) {
      return fail("Node not found");
    }
    targets.push_back(node);
  } else {
    const std::set<std::string> unique(names.begin(), names.end());
    targets.assign(unique.begin(), unique.end());
  }
  Session session;
  std::vector<std::string> services;
  std::vector<GetState::Request::SharedPtr> requests;
  for (const auto & node : targets) {
    services.push_back(node + "/get_state");
    requests.push_back(std::make_shared<GetState::Request>());
  }
  std::vector<GetState::Response::SharedPtr> responses;
  if (!call_each<GetState>(session, services, requests, responses)) {
    return 1;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto & state = responses[i]->current_state;
    const std::string prefix = single ? "" : targets[i] + ": ";
    std::printf("%s%s [%u]\n", prefix.c_str(), state.label.c_str(), state.id);
  }
  return 0;
}

ExitCode lifecycle_set(const Arguments & args)
{
  using lifecycle_msgs::srv::ChangeState;
  const std::string node = absolute(args.get("node_name"));
  const auto names =
    lifecycle_node_names(list_graph(args, true, node), args.flag("include_hidden_nodes"));
  if (std::find(names.begin(), names.end(), node) == names.end()) {
    return fail("Node not found");
  }
  Session session;
  std::vector<TransitionDescription> transitions;
  if (!get_transitions(session, node, false, transitions)) {
    return 1;
  }
  // A label wins over an id; only transitions available now are accepted, so the node never
  // hears of a request it could not take.
  const std::string wanted = args.get("transition");
  const TransitionDescription * chosen = nullptr;
  for (const auto & t : transitions) {
    if (t.transition.label == wanted) {
      chosen = &t;
      break;
    }
  }
  for (size_t i = 0; chosen == nullptr && i < transitions.size(); ++i) {
    if (std::to_string(transitions[i].transition.id) == wanted) {
      chosen = &transitions[i];
    }
  }
  if (chosen == nullptr) {
    std::string text = "Unknown transition requested, available ones are:";
    for (const auto & t : transitions) {
      text += "\n- " + t.transition.label + " [" + std::to_string(t.transition.id) + "]";
    }
    return fail(text);
  }
  auto request = std::make_shared<ChangeState::Request>();
  request->transition = chosen->transition;
  ChangeState::Response::SharedPtr response;
  if (!call_one<ChangeState>(session, node + "/change_state", request, response)) {
    return 1;
  }
  if (response->success) {
    std::printf("Transitioning successful\n");
  } else {
    std::fflush(stdout);
    std::fputs("Transitioning failed\n", stderr);
  }
  return 0;
}

ExitCode lifecycle_list(const Arguments & args)
{
  const std::string node = absolute(args.get("node_name"));
  const auto names =
    lifecycle_node_names(list_graph(args, true, node), args.flag("include_hidden_nodes"));
  if (std::find(names.begin(), names.end(), node) == names.end()) {
    return fail("Node not found");
  }
  Session session;
  std::vector<TransitionDescription> transitions;
  if (!get_transitions(session, node, args.flag("all"), transitions)) {
    return 1;
  }
  for (const auto & t : transitions) {
    std::printf(
      "- %s [%u]\n\tStart: %s\n\tGoal: %s\n", t.transition.label.c_str(), t.transition.id,
      t.start_state.label.c_str(), t.goal_state.label.c_str());
  }
  return 0;
}

}  // namespace ros2cli
