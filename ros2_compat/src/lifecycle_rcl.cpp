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

#include "rcl_lifecycle/rcl_lifecycle.h"

#include <rcutils/logging_macros.h>  // NOLINT(build/include_order): rcutils is a C library

#include <cstring>  // NOLINT(build/include_order)

extern "C" {

const char * rcl_lifecycle_configure_label = "configure";
const char * rcl_lifecycle_cleanup_label = "cleanup";
const char * rcl_lifecycle_activate_label = "activate";
const char * rcl_lifecycle_deactivate_label = "deactivate";
const char * rcl_lifecycle_shutdown_label = "shutdown";
const char * rcl_lifecycle_transition_success_label = "transition_success";
const char * rcl_lifecycle_transition_failure_label = "transition_failure";
const char * rcl_lifecycle_transition_error_label = "transition_error";

const rcl_lifecycle_transition_t * rcl_lifecycle_get_transition_by_id(
  const rcl_lifecycle_state_t * state, uint8_t id)
{
  if (state == nullptr) {
    return nullptr;
  }
  for (unsigned int i = 0; i < state->valid_transition_size; ++i) {
    if (state->valid_transitions[i].id == id) {
      return &state->valid_transitions[i];
    }
  }
  RCUTILS_LOG_WARN_NAMED(
    "rcl_lifecycle", "No transition matching %d found for current state %s", id, state->label);
  return nullptr;
}

const rcl_lifecycle_transition_t * rcl_lifecycle_get_transition_by_label(
  const rcl_lifecycle_state_t * state, const char * label)
{
  if (state == nullptr || label == nullptr) {
    return nullptr;
  }
  for (unsigned int i = 0; i < state->valid_transition_size; ++i) {
    if (std::strcmp(state->valid_transitions[i].label, label) == 0) {
      return &state->valid_transitions[i];
    }
  }
  RCUTILS_LOG_WARN_NAMED(
    "rcl_lifecycle", "No transition matching %s found for current state %s", label, state->label);
  return nullptr;
}

}  // extern "C"
