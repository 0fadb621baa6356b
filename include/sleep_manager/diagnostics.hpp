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

#ifndef SLEEP_MANAGER__DIAGNOSTICS_HPP_
#define SLEEP_MANAGER__DIAGNOSTICS_HPP_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostic_msgs/msg/diagnostic_array.hpp"
#include "diagnostic_msgs/msg/diagnostic_status.hpp"
#include "rclcpp/rclcpp.hpp"
#include "rclcpp_lifecycle/lifecycle_node.hpp"
#include "sleep_manager/client_node.hpp"
#include "sleep_manager/constraint_graph.hpp"

namespace sleep_manage
{

/// How a sequence stands at its current stage.
enum class SequenceStatus
{
  kRunning,
  kSuspended
};

/// What the manager itself says at one moment, for the diagnosis.
struct ManagerView
{
  uint8_t state;
  /// The transition the re-sync timer would retry.
  uint8_t retry_transition;
  /// "none", or when the next retry is due and what it triggers.
  std::string next_retry;
};

/// The diagnosis of the manager and its clients on /diagnostics: published every period and
/// whenever a sequence moves on. Read-only towards the sequences.
class Diagnostics
{
public:
  /** @brief Reads the registry and the graph as they are when a diagnosis is made. */
  Diagnostics(
    rclcpp_lifecycle::LifecycleNode & node,
    const std::vector<std::shared_ptr<ClientNode>> & clients, const ConstraintGraph & graph,
    std::function<ManagerView()> manager_view);

  /** @brief Starts publishing every `period_s` seconds; a period of 0 or less publishes nothing. */
  void Start(int64_t period_s);

  /** @brief Records the stage a sequence is at and which of its clients are still pending. */
  void RecordStage(
    Way way, const std::vector<std::shared_ptr<ClientNode>> & stage,
    const std::vector<std::string> & pending, SequenceStatus status);

  /** @brief Records that no sequence runs or waits. */
  void RecordNoSequence();

  /** @brief Records the clients supervision found out of place; empty once they are back. */
  void RecordDrift(const std::vector<std::string> & drifted);

  /** @brief The diagnosis as it stands now. */
  diagnostic_msgs::msg::DiagnosticArray Diagnose() const;

  /** @brief Publishes Diagnose() now, when publishing was started. */
  void Publish() const;

private:
  struct SequenceView
  {
    bool present = false;
    Way way = Way::kWakeUp;
    SequenceStatus status = SequenceStatus::kRunning;
    int stage = 0;  // 1-based position in the plan
    std::vector<std::string> stage_clients;
    std::vector<std::string> pending;
  };

  diagnostic_msgs::msg::DiagnosticStatus DiagnoseManager(
    const SequenceView & view, const ManagerView & manager) const;
  diagnostic_msgs::msg::DiagnosticStatus DiagnoseClient(
    const ClientNode & client, const SequenceView & view, uint8_t target, bool in_graph,
    bool drifted) const;
  std::string StageText(Way way, int stage) const;

  rclcpp_lifecycle::LifecycleNode & node_;
  const std::vector<std::shared_ptr<ClientNode>> & clients_;
  const ConstraintGraph & graph_;
  std::function<ManagerView()> manager_view_;
  // Written by the sequence, read by the publisher's timer.
  mutable std::mutex view_mutex_;
  SequenceView view_;
  std::vector<std::string> drifted_;
  rclcpp::Publisher<diagnostic_msgs::msg::DiagnosticArray>::SharedPtr publisher_;
  rclcpp::CallbackGroup::SharedPtr group_;
  rclcpp::TimerBase::SharedPtr timer_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__DIAGNOSTICS_HPP_
