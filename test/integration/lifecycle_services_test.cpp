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

// The manager's whole machine as generic lifecycle tools read it (get_available_states,
// get_transition_graph), and change_state asked by label.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph_listener.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_states.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "manager_machine.hpp"
#include "process_graph.hpp"

namespace
{

using namespace std::chrono_literals;
using lifecycle_msgs::srv::ChangeState;
using lifecycle_msgs::srv::GetAvailableStates;
using lifecycle_msgs::srv::GetAvailableTransitions;
using lifecycle_msgs::srv::GetState;
using test_support::GraphPlan;
using test_support::kManagerGraph;
using test_support::Ros2;
using test_support::Stream;
using test_support::TransitionLines;

// As `ros2 lifecycle list` prints them, so that a mismatch shows as two readable texts.
std::string Listed(const std::vector<lifecycle_msgs::msg::TransitionDescription> & transitions)
{
  std::string text;
  for (const auto & t : transitions) {
    text += "- " + t.transition.label + " [" + std::to_string(t.transition.id) +
            "]\n\tStart: " + t.start_state.label + "\n\tGoal: " + t.goal_state.label + "\n";
  }
  return text;
}

std::string Listed(const std::vector<lifecycle_msgs::msg::State> & states)
{
  std::string text;
  for (const auto & s : states) {
    text += s.label + " [" + std::to_string(s.id) + "]\n";
  }
  return text;
}

// The manager with no clients, so that every transition it is asked for succeeds at once, and a
// node of this process that calls its services.
class LifecycleServices : public test_support::GraphListener
{
protected:
  void SetUp() override
  {
    GraphListener::SetUp();
    ASSERT_TRUE(graph_.Start(GraphPlan().Timing(600, 2).ReadyAt("sleep stages: none", 60s)));
  }

  template <typename ServiceT>
  typename ServiceT::Response::SharedPtr Call(
    const std::string & service,
    typename ServiceT::Request::SharedPtr request = std::make_shared<typename ServiceT::Request>())
  {
    // Kept to the end: real rclcpp may trip over a client destroyed while the executor spins.
    auto & kept = clients_[service];
    if (!kept) {
      kept = node_->create_client<ServiceT>(service);
    }
    auto client = std::static_pointer_cast<rclcpp::Client<ServiceT>>(kept);
    if (!client->wait_for_service(20s)) {
      ADD_FAILURE() << service << " is not served";
      return nullptr;
    }
    auto future = client->async_send_request(request);
    if (future.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << service << " did not answer";
      return nullptr;
    }
    return future.get();
  }

  std::string State()
  {
    const auto response = Call<GetState>("/sleep_manager/get_state");
    return response ? response->current_state.label : "(no answer)";
  }

  std::string Graph()
  {
    const auto response = Call<GetAvailableTransitions>("/sleep_manager/get_transition_graph");
    return response ? Listed(response->available_transitions) : "(no answer)";
  }

  test_support::ProcessGraph graph_;
  std::map<std::string, rclcpp::ClientBase::SharedPtr> clients_;
};

TEST_F(LifecycleServices, ServeTheWholeMachineWhateverItsState)
{
  const auto states = Call<GetAvailableStates>("/sleep_manager/get_available_states");
  ASSERT_TRUE(states);
  EXPECT_EQ(Listed(states->available_states), "unsync [1]\nsync_failed [0]\nwake [3]\nsleep [2]\n");
  EXPECT_EQ(Graph(), kManagerGraph);

  auto sleep = std::make_shared<ChangeState::Request>();
  sleep->transition.id = 4;
  const auto slept = Call<ChangeState>("/sleep_manager/change_state", sleep);
  ASSERT_TRUE(slept);
  EXPECT_TRUE(slept->success);
  ASSERT_EQ(State(), "sleep");
  EXPECT_EQ(Graph(), kManagerGraph);
  // What the current state offers stays as it was.
  const auto available = Call<GetAvailableTransitions>("/sleep_manager/get_available_transitions");
  ASSERT_TRUE(available);
  EXPECT_EQ(
    Listed(available->available_transitions),
    "- sleep [4]\n\tStart: sleep\n\tGoal: sleep\n"
    "- awake [3]\n\tStart: sleep\n\tGoal: wake\n"
    "- sync_failed [61]\n\tStart: sleep\n\tGoal: sync_failed\n");

  const auto all = Ros2({"lifecycle", "list", "/sleep_manager", "-a"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(TransitionLines(all.out), kManagerGraph);
  const auto long_form = Ros2({"lifecycle", "list", "/sleep_manager", "--all"});
  EXPECT_EQ(TransitionLines(long_form.out), kManagerGraph) << long_form.err;
}

// One change_state request and how the manager takes it. The cases run in order on one manager,
// each from the state the one before left.
struct Request
{
  const char * what;
  const char * fields;    // the request as `ros2 service call` takes it
  const char * resolved;  // the id the manager logs it with
  const char * refusal;   // the ERROR it logs, or null when it runs the transition
  bool success;
  const char * state_after;  // of the manager
};

const std::vector<Request> kRequests = {
  {"sleep by label", "{transition: {label: sleep}}", "4", nullptr, true, "sleep"},
  {"awake by label", "{transition: {label: awake}}", "3", nullptr, true, "wake"},
  {"a label offered but refused as its id is", "{transition: {label: sync_failed}}", "61",
   "ErrorCode: 102600001, wrong target transition_id: 61, should be awake: 3 or sleep: 4", false,
   "wake"},
  {"an unknown label", "{transition: {label: wake_up}}", "0",
   "ErrorCode: 102600001, unknown target transition label: \"wake_up\", should be awake: 3 or "
   "sleep: 4",
   false, "wake"},
  // A request that names an id as well keeps being decided by the id.
  {"id and a label that disagrees", "{transition: {id: 4, label: awake}}", "4", nullptr, true,
   "sleep"},
  {"id with an unknown label", "{transition: {id: 3, label: wake_up}}", "3", nullptr, true, "wake"},
};

TEST_F(LifecycleServices, ChangeStateTakesALabelWhenNoIdIsGiven)
{
  auto & manager = graph_.manager();
  for (const Request & c : kRequests) {
    SCOPED_TRACE(c.what);
    const auto call = Ros2(
      {"service", "call", "/sleep_manager/change_state", "lifecycle_msgs/srv/ChangeState",
       c.fields});
    EXPECT_EQ(call.exit_code, 0) << call.err;
    const std::string answer = std::string("success=") + (c.success ? "True" : "False");
    EXPECT_NE(call.out.find(answer), std::string::npos) << call.out;
    EXPECT_TRUE(manager.wait_for_line(
      Stream::err, std::string("change state request arrived, target_transition: ") + c.resolved,
      10s));
    if (c.refusal != nullptr) {
      EXPECT_TRUE(manager.wait_for_line(Stream::err, c.refusal, 60s));
    }
    EXPECT_EQ(State(), c.state_after);
  }
}

TEST_F(LifecycleServices, AnUnknownLabelIsLoggedOnOneLine)
{
  // Longer than the log keeps of it, and with a line break that would start a forged line.
  const std::string head = "sleep\n[INFO] [0.0] [sleep_manager]: ";
  auto request = std::make_shared<ChangeState::Request>();
  request->transition.label = head + std::string(100, 'x');
  const auto response = Call<ChangeState>("/sleep_manager/change_state", request);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->success);
  const auto line = graph_.manager().wait_for_line(Stream::err, "unknown target transition", 60s);
  ASSERT_TRUE(line);
  const std::string shown = "sleep?" + head.substr(6) + std::string(64 - head.size(), 'x') + "...";
  EXPECT_NE(line->find("label: \"" + shown + "\""), std::string::npos) << *line;
  for (const auto & logged : graph_.manager().lines(Stream::err)) {
    EXPECT_NE(logged.rfind("[INFO] [0.0]", 0), 0u) << logged;
  }
  EXPECT_EQ(State(), "unsync");
}

}  // namespace
