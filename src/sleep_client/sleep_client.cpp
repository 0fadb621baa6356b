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

#include "sleep_manager/sleep_client.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "lifecycle_msgs/msg/transition.hpp"
#include "sleep_manager/manager_ids.hpp"
#include "util_lifecycle/services_qos.hpp"
#include "util_lifecycle/sync_call_service.hpp"

namespace sleep_manage
{

namespace
{

// The client's transition that leads to a target state, 0 for none.
uint8_t TransitionFor(uint8_t target)
{
  switch (target) {
    case kStateSleep:
      return kTransitionSleep;
    case kStateWake:
      return kTransitionAwake;
    default:
      return 0;
  }
}

const char * ResultText(bool ok) { return ok ? "success" : "failed"; }

// QueryAndChangeState cuts this ending off a service name to get the node's name. The constructor
// spells the same ending out itself, so the two must change together.
constexpr char kGetStateSuffix[] = "/get_state";

}  // namespace

// Sets up the two service clients of one managed node, the executor that takes in their answers
// and the readiness checks. The worker thread is not started here but by the first Launch. Without
// answers, answers_gate keeps its default.
SleepClient::SleepClient(
  const std::string & name, rclcpp_lifecycle::LifecycleNode::SharedPtr manager, bool may_fail,
  ClientAnswers * answers)
: client_name(name), allow_fail(may_fail), client_state(kStateUnsync), manager_node(manager)
{
  // The namespace is spelled out because the member StateLabel, which reads this map, hides the
  // free function of that name.
  for (uint8_t state : {kStateSyncFailed, kStateUnsync, kStateSleep, kStateWake}) {
    state_labels.emplace(state, sleep_manage::StateLabel(state));
  }
  if (answers != nullptr) {
    answers_gate = answers->GateOf();
  }
  // The false keeps this group out of whatever executor spins the manager's node: answers_executor
  // takes it below, and a group can belong to only one executor at a time.
  callback_group = manager_node->create_callback_group(rclcpp::CallbackGroupType::Reentrant, false);
  get_state_client = manager_node->create_client<lifecycle_msgs::srv::GetState>(
    client_name + "/get_state", ServicesQos(), callback_group);
  change_state_client = manager_node->create_client<lifecycle_msgs::srv::ChangeState>(
    client_name + "/change_state", ServicesQos(), callback_group);
  answers_executor = ClientAnswers::Serve(callback_group, manager_node->get_node_base_interface());
  const auto node_graph = manager_node->get_node_graph_interface();
  auto graph = std::make_shared<GraphGeneration>(node_graph);
  get_state_ready = std::make_unique<ServiceReadiness>(graph, node_graph);
  change_state_ready = std::make_unique<ServiceReadiness>(graph, node_graph);
}

// Blocks until the worker has run everything still queued. The flag is set under the mutex, as
// otherwise the worker could test it, miss the notification and sleep for good.
SleepClient::~SleepClient()
{
  {
    std::lock_guard<std::mutex> lock(work_mutex);
    work_ends = true;
  }
  work_given.notify_all();
  if (worker.joinable()) {
    worker.join();
  }
}

// Queues an operation for the client's single worker thread, so operations run one at a time in
// the order given. Dropping the returned future does not block, unlike one from std::async.
std::shared_ptr<std::future<bool>> SleepClient::Launch(std::function<bool()> operation)
{
  std::packaged_task<bool()> task(std::move(operation));
  // The future has to be taken before the task is moved into the queue.
  auto result = std::make_shared<std::future<bool>>(task.get_future());
  {
    std::lock_guard<std::mutex> lock(work_mutex);
    work.push_back(std::move(task));
    // Started under the lock, so two first callers cannot both create a thread; the new one waits
    // for the mutex until this block ends.
    if (!worker.joinable()) {
      worker = std::thread([this] { Work(); });
    }
  }
  work_given.notify_one();
  return result;
}

void SleepClient::Work()
{
  std::unique_lock<std::mutex> lock(work_mutex);
  for (;;) {
    work_given.wait(lock, [this] { return work_ends || !work.empty(); });
    // An empty queue here means work_ends is set, so the operations already queued are run before
    // the thread stops.
    if (work.empty()) {
      return;
    }
    std::packaged_task<bool()> task = std::move(work.front());
    work.pop_front();
    // Released while the operation runs, so that Launch can queue more and the destructor can set
    // its flag meanwhile. An exception from the operation ends up in its future, not in this
    // thread.
    lock.unlock();
    task();
    lock.lock();
  }
}

std::string SleepClient::StateLabel(uint8_t id) const
{
  auto found = state_labels.find(id);
  return found == state_labels.end() ? std::string() : found->second;
}

bool SleepClient::OperationRunning() const
{
  // A wait of zero seconds only polls. Before the first operation, or once the result has been
  // fetched, there is no valid future and the answer is false.
  return sync_future && sync_future->valid() &&
         sync_future->wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

SleepClient::Outcome SleepClient::LastOutcome() const
{
  // Copied under the lock, so the caller gets the fields as one record and not half of the next.
  std::lock_guard<std::mutex> lock(outcome_mutex);
  return outcome;
}

std::string SleepClient::ConfigureHint(const std::string & node)
{
  return "configure it first (ros2 lifecycle set " + node +
         " configure) or set configure_clients: true";
}

void SleepClient::RecordUnconfigured(bool unconfigured)
{
  std::lock_guard<std::mutex> lock(outcome_mutex);
  outcome.unconfigured = unconfigured;
}

void SleepClient::RecordOutcome(const std::string & operation, bool ok, const std::string & error)
{
  std::lock_guard<std::mutex> lock(outcome_mutex);
  outcome.operation = operation;
  outcome.ok = ok;
  outcome.error = error;
  // The count runs across operations of different names: two failures and then a success give 1,
  // 2, 0.
  outcome.failures_in_a_row = ok ? 0 : outcome.failures_in_a_row + 1;
}

template <typename ServiceT>
bool SleepClient::Call(
  const std::shared_ptr<rclcpp::Client<ServiceT>> & client,
  const std::shared_ptr<typename ServiceT::Request> & request,
  std::shared_ptr<typename ServiceT::Response> & response, int & error_code,
  std::chrono::nanoseconds service_wait, std::chrono::milliseconds response_wait,
  ServiceReadiness * readiness)
{
  // Both services share answers_executor, which only one thread at a time may spin. The lock is
  // held through both waits, so a second caller can wait out the first one's limits before its own
  // begin.
  std::lock_guard<std::mutex> lock(call_mutex);
  // Not delivering: nobody spins, and the call waits out its limit as with a silent node.
  rclcpp::Executor * answers = answers_gate.Open() ? answers_executor.get() : nullptr;
  return SyncCallService(
    client, request, response, manager_node, error_code, service_wait, response_wait, readiness,
    answers);
}

bool SleepClient::QueryState() { return QueryState(kServiceWaitLimit, kResponseWaitLimit); }

// Stores the state id the node reports. A failure is recorded but leaves client_state as it was,
// and a success is not recorded, so the count of failures stands until the caller records a
// result.
bool SleepClient::QueryState(
  std::chrono::nanoseconds service_wait, std::chrono::milliseconds response_wait)
{
  auto request = std::make_shared<lifecycle_msgs::srv::GetState::Request>();
  auto response = std::make_shared<lifecycle_msgs::srv::GetState::Response>();
  int error_code = 0;
  const bool ok = Call(
    get_state_client, request, response, error_code, service_wait, response_wait,
    get_state_ready.get());
  if (ok) {
    client_state.store(response->current_state.id);
  } else {
    RecordOutcome("get_state", false, std::to_string(error_code));
  }
  RCLCPP_DEBUG(
    manager_node->get_logger(), "%s query_state %s state: %s", client_name.c_str(), ResultText(ok),
    StateLabel(client_state.load()).c_str());
  return ok;
}

bool SleepClient::ChangeState(uint8_t target)
{
  return RequestTransition(TransitionFor(target), target == kStateWake ? "activate" : "deactivate");
}

// Fails in two ways that the outcome tells apart: no usable answer records the error code, an
// answer without success records "transition refused". Leaves client_state to the caller.
bool SleepClient::RequestTransition(uint8_t transition, const std::string & operation)
{
  auto request = std::make_shared<lifecycle_msgs::srv::ChangeState::Request>();
  request->transition.id = transition;
  auto response = std::make_shared<lifecycle_msgs::srv::ChangeState::Response>();
  int error_code = 0;
  if (!Call(
        change_state_client, request, response, error_code, kServiceWaitLimit, kResponseWaitLimit,
        change_state_ready.get())) {
    RecordOutcome(operation, false, std::to_string(error_code));
    return false;
  }
  RCLCPP_DEBUG(
    manager_node->get_logger(), "%s change_state:%s", client_name.c_str(),
    ResultText(response->success));
  RecordOutcome(operation, response->success, response->success ? "" : "transition refused");
  return response->success;
}

bool SleepClient::QueryAndChangeState(uint8_t target, bool configure)
{
  RCLCPP_INFO(
    manager_node->get_logger(), "%s Syncing target state: %s", client_name.c_str(),
    StateLabel(target).c_str());
  if (!QueryState()) {
    // The failure itself is recorded by QueryState; the flag is cleared because a node that did
    // not answer is not known to be unconfigured.
    RecordUnconfigured(false);
    client_state.store(kStateSyncFailed);
    return false;
  }
  // Meaningful only after a successful query, since the constructor also starts client_state at
  // kStateUnsync.
  const bool unconfigured = client_state.load() == kStateUnsync;
  RecordUnconfigured(unconfigured && !configure);
  if (client_state.load() == target) {
    // No transition is sent to a node already in the target state, but recording the success
    // resets the count of failures.
    RecordOutcome("get_state", true, "");
    return true;
  }
  if (unconfigured && !configure) {
    std::string node = get_state_client->get_service_name();
    // The array's size includes its terminating zero, hence the minus 1: "/talker/get_state" loses
    // 10 characters and leaves "/talker". The min keeps the subtraction from wrapping on a shorter
    // name.
    node.resize(node.size() - std::min(node.size(), sizeof(kGetStateSuffix) - 1));
    RCLCPP_WARN(
      manager_node->get_logger(), "%s is unconfigured: %s", client_name.c_str(),
      ConfigureHint(node).c_str());
  }
  // After the warning above the change is still requested, and the node's own answer decides the
  // outcome.
  bool ok = true;
  if (unconfigured && configure) {
    RCLCPP_INFO(
      manager_node->get_logger(), "%s is unconfigured: configuring it first", client_name.c_str());
    ok = RequestTransition(lifecycle_msgs::msg::Transition::TRANSITION_CONFIGURE, "configure");
  }
  // A node just configured is inactive: already the sleep target.
  const bool arrived = unconfigured && configure && target == kStateSleep;
  // Waking an unconfigured node thus takes two requests, configure and then activate. If the first
  // fails the second is not sent, and the configure error stays the recorded one.
  if (ok && !arrived) {
    ok = ChangeState(target);
  }
  // The target is taken as reached without asking the node again; on failure the state just
  // queried is given up for kStateSyncFailed.
  client_state.store(ok ? target : kStateSyncFailed);
  RCLCPP_DEBUG(manager_node->get_logger(), "%s SyncState %s", client_name.c_str(), ResultText(ok));
  return ok;
}

}  // namespace sleep_manage
