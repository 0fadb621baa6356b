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

#ifndef SLEEP_MANAGER__DIRECTION_TEXTS_HPP_
#define SLEEP_MANAGER__DIRECTION_TEXTS_HPP_

namespace sleep_manage
{

/// The log texts of one direction: its sequence's, then those of the requests for it.
struct DirectionTexts
{
  const char * callback;     // "%s": the state the machine leaves
  const char * outcome;      // "%s": "success" or "failed"
  const char * fresh_start;  // a fresh start consumed this direction's interrupt
  const char * stopped;      // stopped between two stages for the other direction
  const char * finished;     // "%s": a client of a finished stage
  const char * compromised;  // "%d": 102600002
  int failed_code;
  const char * failed;                 // "%d %d": failed_code, resync_time
  const char * stuck;                  // "%d %s": failed_code, the clients that can never go
  const char * degree;                 // "%s %d": a client and its degree
  const char * detect;                 // a request finds the other direction running or waiting
  const char * interrupt_compromised;  // a request of this direction already waits
  const char * cancel_other;       // a request takes a waiting request of the other direction away
  const char * gave_up;            // a request's interrupt was taken away
  const char * interrupt_granted;  // the other direction stopped; null: nothing is logged
  const char * self;               // a request found this direction's sequence running
  const char * already;
  const char * timer_target;  // the label of the transition handed to the timer
};

extern const DirectionTexts kWakeUpTexts;
extern const DirectionTexts kSleepTexts;

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__DIRECTION_TEXTS_HPP_
