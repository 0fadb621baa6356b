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

#ifndef SLEEP_MANAGER__SEQUENCE_HPP_
#define SLEEP_MANAGER__SEQUENCE_HPP_

#include <atomic>
#include <cstdint>
#include <vector>

#include "sleep_manager/constraint_graph.hpp"
#include "sleep_manager/direction_texts.hpp"

namespace sleep_manage
{

/// One direction's sequence, wake-up or sleep: whether it runs, where it stands and whether it
/// waits at a failed stage. Its progress is used by one executing call at a time.
class Sequence
{
public:
  /** @brief An idle sequence that drives its clients to `target` on the machine's `transition`. */
  Sequence(const DirectionTexts & texts, Way way, uint8_t transition, uint8_t target)
  : texts(texts), way(way), transition(transition), target(target)
  {
  }

  Sequence(const Sequence &) = delete;
  Sequence & operator=(const Sequence &) = delete;

  /** @brief Marks a call as executing; false when one already is (it must be left alone). */
  bool Enter() { return !executing_.exchange(true); }

  /** @brief Ends what Enter began. */
  void Leave() { executing_.store(false); }

  /** @brief Started and not ended; also while it waits at a failed stage. */
  bool Running() const { return in_pipe_.load(); }

  /** @brief Waits at a failed stage for the next call to resume it. */
  bool Suspended() const { return failed_; }

  /** @brief Marks the sequence started. */
  void Start() { in_pipe_.store(true); }

  /** @brief Leaves the sequence waiting at its current stage. */
  void Suspend() { failed_ = true; }

  /** @brief The clients finished so far. */
  int Progress() const { return progress_; }

  /** @brief Counts a finished stage of `count` clients. */
  void Advance(int count) { progress_ += count; }

  /** @brief Forgets the progress, as at the end of a sequence; the degrees are set apart. */
  void Restart()
  {
    progress_ = 0;
    failed_ = false;
  }

  /** @brief Marks the sequence ended; a waiting request goes on as soon as it sees this. */
  void Stop() { in_pipe_.store(false); }

  /** @brief Each client's count of predecessors not yet finished in this direction. */
  std::vector<int> & Degrees() { return degrees_; }
  const std::vector<int> & Degrees() const { return degrees_; }

  // The manager's named views of this state.
  std::atomic<bool> & PipeFlag() { return in_pipe_; }
  bool & FailedFlag() { return failed_; }
  int & ProgressCount() { return progress_; }

  const DirectionTexts & texts;
  const Way way;
  const uint8_t transition;  // of the manager's machine
  const uint8_t target;      // the state its clients are driven to

private:
  std::atomic<bool> in_pipe_{false};
  // Set only while a call executes; the pipe also stays set while suspended.
  std::atomic<bool> executing_{false};
  bool failed_ = false;
  int progress_ = 0;
  std::vector<int> degrees_;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__SEQUENCE_HPP_
