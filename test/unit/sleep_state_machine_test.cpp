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

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sleep_manager/sleep_state_machine.hpp"

namespace
{

using sleep_manage::SleepStateMachine;
using CallbackReturn = SleepStateMachine::CallbackReturn;

// A machine of its own per case, so that registrations never leak between cases.
class FreshMachine : public SleepStateMachine
{
public:
  // Public so that each case can construct its own machine instead of sharing the one
  // GetInstance() hands out.
  FreshMachine() = default;
};

// Returns a std::string so that EXPECT_EQ compares the text; two const char pointers would be
// compared by address. Neither the state nor its label may be null.
std::string Label(const rcl_lifecycle_state_s * state) { return state->label; }

struct StateInfo
{
  const char * label;
  uint8_t id;
  uint8_t reached_by;  // from "unsync", with callbacks that succeed; 0: already there
};

// The order is the one States() is expected to keep. In reached_by, 0 is free to mean "no
// transition needed" because the machine refuses 0 as a transition id.
const std::vector<StateInfo> kStates = {
  {"unsync", 1, 0}, {"sync_failed", 0, 61}, {"wake", 3, 3}, {"sleep", 2, 4}};

// What the registered callbacks answer in one run of the table; kNone registers no callback.
enum class Callback
{
  kSuccess,
  kFailure,
  kError,
  kNone
};

// Only meaningful for 3, 4 and 61: the default branch stands for 61 but would also answer
// "sync_failed" for an unknown id, so callers check the id first.
const char * GoalOf(uint8_t transition)
{
  switch (transition) {
    case 3:
      return "wake";
    case 4:
      return "sleep";
    default:
      return "sync_failed";
  }
}

TEST(SleepStateMachine, TransitionTable)
{
  // The last three ids name no transition; 0 and 255 are the ends of the uint8_t range. With four
  // start states and four callback kinds this makes 4 * 6 * 4 = 96 runs.
  const std::vector<uint8_t> ids = {3, 4, 61, 5, 0, 255};
  const std::vector<Callback> callbacks = {
    Callback::kSuccess, Callback::kFailure, Callback::kError, Callback::kNone};

  for (const auto & start : kStates) {
    for (uint8_t id : ids) {
      for (Callback callback : callbacks) {
        SCOPED_TRACE(
          std::string("from ") + start.label + ", id " + std::to_string(id) + ", callback " +
          std::to_string(static_cast<int>(callback)));
        FreshMachine machine;
        // Captured by reference, so one callback can succeed while the start state is being
        // reached and fail afterwards. Registering a second callback for the failure would not
        // work, since the first registration wins.
        CallbackReturn result = CallbackReturn::SUCCESS;
        std::vector<std::string> seen_states;
        if (callback != Callback::kNone) {
          for (uint8_t registered : {3, 4, 61}) {
            machine.RegisterCallback(registered, [&](const rcl_lifecycle_state_s & state) {
              seen_states.push_back(state.label);
              return result;
            });
          }
        }
        if (start.reached_by != 0) {
          ASSERT_TRUE(machine.TriggerTransition(start.reached_by));
        }
        ASSERT_EQ(Label(machine.current_state.load()), start.label);
        // Reaching the start state already ran a callback: starting from "wake" leaves "unsync"
        // recorded here. Without clearing, the check for a single call would fail.
        seen_states.clear();
        // kNone also yields SUCCESS, but then no callback exists to return it.
        result = callback == Callback::kFailure ? CallbackReturn::FAILURE
                 : callback == Callback::kError ? CallbackReturn::ERROR
                                                : CallbackReturn::SUCCESS;

        const bool reached = machine.TriggerTransition(id);

        const bool known = id == 3 || id == 4 || id == 61;
        // An unknown id must leave no trace: the state stays as it was and no callback runs.
        if (!known) {
          EXPECT_FALSE(reached);
          EXPECT_EQ(Label(machine.current_state.load()), start.label);
          EXPECT_TRUE(seen_states.empty());
        } else if (callback == Callback::kNone || callback == Callback::kSuccess) {
          EXPECT_TRUE(reached);
          EXPECT_EQ(Label(machine.current_state.load()), GoalOf(id));
        } else {
          // FAILURE and ERROR end alike. For id 61 the final state is the same as on success, so
          // only the return value tells them apart.
          EXPECT_FALSE(reached);
          EXPECT_EQ(Label(machine.current_state.load()), "sync_failed");
        }
        if (known && callback != Callback::kNone) {
          // The callback runs once, with the state the transition starts from.
          EXPECT_EQ(seen_states, std::vector<std::string>{start.label});
        }
      }
    }
  }
}

TEST(SleepStateMachine, AvailableTransitionsInOrderFromEveryState)
{
  struct Row
  {
    // The transition's label, which can differ from its goal's: "awake" leads to "wake".
    const char * label;
    unsigned int id;
    const char * goal;
  };
  const std::vector<Row> usual = {
    {"awake", 3, "wake"}, {"sleep", 4, "sleep"}, {"sync_failed", 61, "sync_failed"}};
  // From "sleep" the transition back to "sleep" comes first; the other three states share the
  // usual order.
  const std::vector<Row> from_sleep = {
    {"sleep", 4, "sleep"}, {"awake", 3, "wake"}, {"sync_failed", 61, "sync_failed"}};

  for (const auto & start : kStates) {
    SCOPED_TRACE(start.label);
    FreshMachine machine;
    if (start.reached_by != 0) {
      ASSERT_TRUE(machine.TriggerTransition(start.reached_by));
    }
    const rcl_lifecycle_state_s * state = machine.current_state.load();
    EXPECT_EQ(state->id, start.id);
    const auto & expected = std::string(start.label) == "sleep" ? from_sleep : usual;
    // Fatal on mismatch, because the loop below indexes the state's array up to expected.size().
    ASSERT_EQ(state->valid_transition_size, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const rcl_lifecycle_transition_s & transition = state->valid_transitions[i];
      EXPECT_STREQ(transition.label, expected[i].label);
      EXPECT_EQ(transition.id, expected[i].id);
      // Compares addresses: the transition must point back to the very state object the machine
      // currently holds.
      EXPECT_EQ(transition.start, state);
      EXPECT_STREQ(transition.goal->label, expected[i].goal);
    }
  }
}

TEST(SleepStateMachine, LabelsNameTheCurrentStatesTransitions)
{
  // A state's own label and near misses name no transition; ids are never looked at.
  const std::vector<std::pair<std::string, int>> labels = {
    {"awake", 3}, {"sleep", 4}, {"sync_failed", 61}, {"wake", -1}, {"Sleep", -1}, {"sleep ", -1},
    {"", -1},     {"3", -1}};
  for (const auto & start : kStates) {
    FreshMachine machine;
    if (start.reached_by != 0) {
      ASSERT_TRUE(machine.TriggerTransition(start.reached_by));
    }
    const rcl_lifecycle_state_s * state = machine.current_state.load();
    for (const auto & [label, id] : labels) {
      SCOPED_TRACE(std::string("from ") + start.label + ", label \"" + label + "\"");
      const rcl_lifecycle_transition_s * found =
        SleepStateMachine::TransitionByLabel(*state, label);
      // A negative id marks a label that must find nothing; the loop then moves on, as there is no
      // transition to dereference.
      if (id < 0) {
        EXPECT_EQ(found, nullptr);
        continue;
      }
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->id, static_cast<unsigned int>(id));
      // Every state has a transition with each of the three valid labels, so label and id alone
      // would not show that the match belongs to this state.
      EXPECT_EQ(found->start, state);
    }
  }
}

TEST(SleepStateMachine, GraphHoldsEveryStateAndTransitionOnce)
{
  FreshMachine machine;
  std::vector<std::string> states;
  for (const auto & state : machine.States()) {
    states.push_back(std::string(state.label) + " " + std::to_string(state.id));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"unsync 1", "sync_failed 0", "wake 3", "sleep 2"}));
  // Each state's list is the slice of the graph that starts there, so the two never disagree.
  size_t listed = 0;
  // Iterates by reference because the address of state is compared with transition->start; a copy
  // would never match.
  for (const auto & state : machine.States()) {
    for (unsigned int i = 0; i < state.valid_transition_size; ++i) {
      const rcl_lifecycle_transition_s * transition = &state.valid_transitions[i];
      EXPECT_GE(transition, machine.Transitions().data());
      EXPECT_LT(transition, machine.Transitions().data() + machine.Transitions().size());
      EXPECT_EQ(transition->start, &state);
      ++listed;
    }
  }
  // A transition has one start, so the lists of different states cannot overlap. Equal totals,
  // here 4 * 3 = 12, therefore mean that no transition is left out of the lists.
  EXPECT_EQ(listed, machine.Transitions().size());
}

// The two callbacks answer differently so that the outcome also shows which one ran: had the
// second replaced the first, the machine would end in "wake".
TEST(SleepStateMachine, FirstRegistrationWins)
{
  FreshMachine machine;
  int first = 0;
  int second = 0;
  machine.RegisterCallback(3, [&](const rcl_lifecycle_state_s &) {
    ++first;
    return CallbackReturn::FAILURE;
  });
  machine.RegisterCallback(3, [&](const rcl_lifecycle_state_s &) {
    ++second;
    return CallbackReturn::SUCCESS;
  });

  EXPECT_FALSE(machine.TriggerTransition(3));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(Label(machine.current_state.load()), "sync_failed");
}

TEST(SleepStateMachine, EmptyCallbackCountsAsNone)
{
  FreshMachine machine;
  // Registering an empty callback must behave like registering none: it is not invoked, and the
  // transition reaches its goal.
  machine.RegisterCallback(4, SleepStateMachine::TransitionCallback());
  EXPECT_TRUE(machine.TriggerTransition(4));
  EXPECT_EQ(Label(machine.current_state.load()), "sleep");
}

TEST(SleepStateMachine, OneInstanceForEveryThread)
{
  SleepStateMachine * seen[2] = {nullptr, nullptr};
  std::atomic<bool> go{false};
  auto get = [&](int slot) {
    // Both threads spin until go is set, which makes their first calls to GetInstance() likely to
    // overlap.
    while (!go.load()) {
    }
    // Each thread writes only its own slot, and the slots are read after both joins, so the plain
    // array needs no lock.
    seen[slot] = SleepStateMachine::GetInstance();
  };
  std::thread a(get, 0);
  std::thread b(get, 1);
  go.store(true);
  a.join();
  b.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], SleepStateMachine::GetInstance());
  // The shared instance outlives this case, so this holds only while no other case in the same
  // process triggers a transition on it.
  EXPECT_EQ(Label(seen[0]->current_state.load()), "unsync");
}

}  // namespace
