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

// The floor of a staged sequence on a fleet of scale_bench.sh (fleet_node processes): only the
// calls a wake-up or sleep must make, from one node, with nothing else around them.
//   stage_floor -n N -k K [--stages S] [--threads T] [--runs R | --serve]
// Client j of process p is p<p>n<j>, in stage j mod S. A wake-up runs the stages in order, a
// sleep in reverse; in a stage every client gets a get_state at once, and each one not yet in
// the target gets its change_state as soon as its answer is in; the next stage starts when the
// last answer of this one is in. --runs R: R wake-ups and sleeps, then exit. --serve: serves
// /stage_floor/get_available_transitions ("awake", "sleep") and /stage_floor/change_state, so
// that `ros2 lifecycle set /stage_floor awake` runs one (its participant joins during it, as
// with the manager). T threads take the answers (default 2). Prints when all services are
// ready and the first get_state of all is answered (seconds since start), and per sequence:
//   stage_floor: wake-up 612.3 ms, answered 500/500, changed 500
//   stage_floor:   stage 1 121.0 ms: get_state median 1.2 max 3.4 ms, change_state median ...

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle_msgs/msg/state.hpp"
#include "lifecycle_msgs/msg/transition.hpp"
#include "lifecycle_msgs/msg/transition_description.hpp"
#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_available_transitions.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"
#include "util_lifecycle/services_qos.hpp"

namespace
{

using GetState = lifecycle_msgs::srv::GetState;
using ChangeState = lifecycle_msgs::srv::ChangeState;
using GetTransitions = lifecycle_msgs::srv::GetAvailableTransitions;
using StateMsg = lifecycle_msgs::msg::State;
using TransitionMsg = lifecycle_msgs::msg::Transition;
using Clock = std::chrono::steady_clock;

constexpr auto kAnswerLimit = std::chrono::seconds(10);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
  if (v.empty()) {
    return 0.0;
  }
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

double Max(const std::vector<double> & v)
{
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

struct Target
{
  std::string name;
  rclcpp::Client<GetState>::SharedPtr get_state;
  rclcpp::Client<ChangeState>::SharedPtr change_state;
};

// One stage's calls; shared with their callbacks, so that an answer after the limit is harmless.
struct StageRun
{
  std::mutex mutex;
  std::condition_variable done;
  size_t open = 0;
  size_t answered = 0;
  size_t changed = 0;
  std::vector<double> get_ms;
  std::vector<double> change_ms;

  void Finish(bool ok)
  {
    std::lock_guard<std::mutex> lock(mutex);
    answered += ok ? 1 : 0;
    if (--open == 0) {
      done.notify_all();
    }
  }
};

class Floor
{
public:
  Floor(rclcpp::Node::SharedPtr node, int clients, int per_process, int stages)
  : node_(std::move(node)), stages_(static_cast<size_t>(stages))
  {
    group_ = node_->create_callback_group(rclcpp::CallbackGroupType::Reentrant);
    by_stage_.resize(stages_);
    for (int i = 0; i < clients; ++i) {
      const int process = i / per_process;
      const int index = i % per_process;
      Target t;
      t.name = "p" + std::to_string(process) + "n" + std::to_string(index);
      t.get_state =
        node_->create_client<GetState>(t.name + "/get_state", sleep_manage::ServicesQos(), group_);
      t.change_state = node_->create_client<ChangeState>(
        t.name + "/change_state", sleep_manage::ServicesQos(), group_);
      by_stage_[static_cast<size_t>(index % stages)].push_back(std::move(t));
    }
  }

  bool WaitForServices(std::chrono::seconds limit) const
  {
    const auto deadline = Clock::now() + limit;
    for (const auto & stage : by_stage_) {
      for (const auto & t : stage) {
        while (!t.get_state->wait_for_service(std::chrono::milliseconds(100)) ||
               !t.change_state->wait_for_service(std::chrono::milliseconds(100))) {
          if (!rclcpp::ok() || Clock::now() > deadline) {
            std::fprintf(stderr, "stage_floor: %s's services not ready\n", t.name.c_str());
            return false;
          }
        }
      }
    }
    return true;
  }

  // get_state of every client at once; the number answered.
  size_t GetAll()
  {
    size_t answered = 0;
    for (size_t s = 0; s < stages_; ++s) {
      answered += RunStage(s, 0, 0)->answered;
    }
    return answered;
  }

  // A wake-up (to active) or a sleep (to inactive); false if any call failed.
  bool Sequence(bool wake)
  {
    const uint8_t target = wake ? StateMsg::PRIMARY_STATE_ACTIVE : StateMsg::PRIMARY_STATE_INACTIVE;
    const uint8_t transition =
      wake ? TransitionMsg::TRANSITION_ACTIVATE : TransitionMsg::TRANSITION_DEACTIVATE;
    const auto start = Clock::now();
    std::vector<std::shared_ptr<StageRun>> runs;
    std::vector<double> stage_ms;
    size_t answered = 0;
    size_t changed = 0;
    size_t total = 0;
    for (size_t i = 0; i < stages_; ++i) {
      const size_t s = wake ? i : stages_ - 1 - i;
      const auto stage_start = Clock::now();
      runs.push_back(RunStage(s, target, transition));
      stage_ms.push_back(Ms(Clock::now() - stage_start));
      std::lock_guard<std::mutex> lock(runs.back()->mutex);
      answered += runs.back()->answered;
      changed += runs.back()->changed;
      total += by_stage_[s].size();
    }
    std::printf(
      "stage_floor: %s %.1f ms, answered %zu/%zu, changed %zu\n", wake ? "wake-up" : "sleep",
      Ms(Clock::now() - start), answered, total, changed);
    for (size_t i = 0; i < runs.size(); ++i) {
      std::lock_guard<std::mutex> lock(runs[i]->mutex);
      std::printf(
        "stage_floor:   stage %zu %.1f ms: get_state median %.1f max %.1f ms,"
        " change_state median %.1f max %.1f ms\n",
        i + 1, stage_ms[i], Median(runs[i]->get_ms), Max(runs[i]->get_ms),
        Median(runs[i]->change_ms), Max(runs[i]->change_ms));
    }
    std::fflush(stdout);
    return answered == total;
  }

private:
  // Target 0: get_state only.
  std::shared_ptr<StageRun> RunStage(size_t stage, uint8_t target, uint8_t transition)
  {
    auto run = std::make_shared<StageRun>();
    auto & targets = by_stage_[stage];
    run->open = targets.size();
    for (auto & t : targets) {
      const auto sent = Clock::now();
      auto change = t.change_state;
      t.get_state->async_send_request(
        std::make_shared<GetState::Request>(),
        [run, sent, change, target, transition](rclcpp::Client<GetState>::SharedFuture answer) {
          const uint8_t state = answer.get()->current_state.id;
          {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->get_ms.push_back(Ms(Clock::now() - sent));
          }
          if (target == 0 || state == target) {
            run->Finish(true);
            return;
          }
          auto request = std::make_shared<ChangeState::Request>();
          request->transition.id = transition;
          const auto change_sent = Clock::now();
          change->async_send_request(
            request, [run, change_sent](rclcpp::Client<ChangeState>::SharedFuture result) {
              const bool ok = result.get()->success;
              {
                std::lock_guard<std::mutex> lock(run->mutex);
                run->change_ms.push_back(Ms(Clock::now() - change_sent));
                run->changed += ok ? 1 : 0;
              }
              run->Finish(ok);
            });
        });
    }
    std::unique_lock<std::mutex> lock(run->mutex);
    if (!run->done.wait_for(lock, kAnswerLimit, [&run] { return run->open == 0; })) {
      std::fprintf(stderr, "stage_floor: stage %zu: %zu calls unanswered\n", stage + 1, run->open);
    }
    return run;
  }

  rclcpp::Node::SharedPtr node_;
  size_t stages_;
  rclcpp::CallbackGroup::SharedPtr group_;
  std::vector<std::vector<Target>> by_stage_;
};

int Usage()
{
  std::fprintf(
    stderr, "usage: stage_floor -n N -k K [--stages S] [--threads T] [--runs R | --serve]\n");
  rclcpp::shutdown();
  return 2;
}

}  // namespace

int main(int argc, char ** argv)
{
  const auto launch = Clock::now();
  const auto args = rclcpp::init_and_remove_ros_arguments(argc, argv);
  int clients = 0;
  int per_process = 0;
  int stages = 5;
  int threads = 2;
  int runs = 3;
  bool serve = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string & a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--serve") {
      serve = true;
    } else if (has_value && a == "-n") {
      clients = std::atoi(args[++i].c_str());
    } else if (has_value && a == "-k") {
      per_process = std::atoi(args[++i].c_str());
    } else if (has_value && a == "--stages") {
      stages = std::atoi(args[++i].c_str());
    } else if (has_value && a == "--threads") {
      threads = std::atoi(args[++i].c_str());
    } else if (has_value && a == "--runs") {
      runs = std::atoi(args[++i].c_str());
    } else {
      return Usage();
    }
  }
  if (clients <= 0 || per_process <= 0 || stages <= 0 || threads <= 0 || runs < 0) {
    return Usage();
  }
  auto node = std::make_shared<rclcpp::Node>("stage_floor");
  Floor floor(node, clients, per_process, stages);
  rclcpp::Service<GetTransitions>::SharedPtr transitions;
  rclcpp::Service<ChangeState>::SharedPtr change_state;
  rclcpp::Service<GetState>::SharedPtr get_state;
  // The CLI lists only nodes that serve a get_state.
  std::atomic<uint8_t> state{StateMsg::PRIMARY_STATE_UNKNOWN};
  if (serve) {
    transitions = node->create_service<GetTransitions>(
      "~/get_available_transitions",
      [](
        const std::shared_ptr<GetTransitions::Request>,
        std::shared_ptr<GetTransitions::Response> response) {
        const std::pair<uint8_t, const char *> offered[] = {{3, "awake"}, {4, "sleep"}};
        for (const auto & [id, label] : offered) {
          lifecycle_msgs::msg::TransitionDescription d;
          d.transition.id = id;
          d.transition.label = label;
          response->available_transitions.push_back(d);
        }
      },
      sleep_manage::ServicesQos());
    change_state = node->create_service<ChangeState>(
      "~/change_state",
      [&floor, &state](
        const std::shared_ptr<ChangeState::Request> request,
        std::shared_ptr<ChangeState::Response> response) {
        const bool wake = request->transition.id == 3;
        response->success = floor.Sequence(wake);
        state = wake ? StateMsg::PRIMARY_STATE_ACTIVE : StateMsg::PRIMARY_STATE_INACTIVE;
      },
      sleep_manage::ServicesQos());
    get_state = node->create_service<GetState>(
      "~/get_state",
      [&state](
        const std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response> response) {
        response->current_state.id = state;
      },
      sleep_manage::ServicesQos());
  }
  // The sequence a CLI request runs blocks its own thread; the answers take the others.
  rclcpp::executors::MultiThreadedExecutor executor(
    rclcpp::ExecutorOptions(), static_cast<size_t>(threads + (serve ? 1 : 0)));
  executor.add_node(node);
  std::thread spinner([&executor] { executor.spin(); });
  int status = 0;
  if (!floor.WaitForServices(std::chrono::seconds(600))) {
    status = 1;
  } else {
    std::printf(
      "stage_floor: services of %d clients ready after %.2f s\n", clients,
      Ms(Clock::now() - launch) / 1000.0);
    const size_t answered = floor.GetAll();
    std::printf(
      "stage_floor: first get_state of %d clients answered (%zu) after %.2f s\n", clients, answered,
      Ms(Clock::now() - launch) / 1000.0);
    std::fflush(stdout);
  }
  if (status == 0 && serve) {
    std::printf("stage_floor: serving\n");
    std::fflush(stdout);
    while (rclcpp::ok()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } else if (status == 0) {
    for (int r = 0; r < runs && rclcpp::ok(); ++r) {
      if (!floor.Sequence(true) || !floor.Sequence(false)) {
        status = 1;
      }
    }
  }
  executor.cancel();
  spinner.join();
  rclcpp::shutdown();
  return status;
}
