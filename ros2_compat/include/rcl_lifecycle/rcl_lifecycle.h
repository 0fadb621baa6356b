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

#ifndef RCL_LIFECYCLE__RCL_LIFECYCLE_H_
#define RCL_LIFECYCLE__RCL_LIFECYCLE_H_

#include <stdint.h>

#include "rcl_lifecycle/data_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Labels of the default state machine.
extern const char * rcl_lifecycle_configure_label;
extern const char * rcl_lifecycle_cleanup_label;
extern const char * rcl_lifecycle_activate_label;
extern const char * rcl_lifecycle_deactivate_label;
extern const char * rcl_lifecycle_shutdown_label;
extern const char * rcl_lifecycle_transition_success_label;
extern const char * rcl_lifecycle_transition_failure_label;
extern const char * rcl_lifecycle_transition_error_label;

/// The transition of `state` with this id, or NULL (and a WARN on logger rcl_lifecycle).
const rcl_lifecycle_transition_t * rcl_lifecycle_get_transition_by_id(
  const rcl_lifecycle_state_t * state, uint8_t id);

/// The transition of `state` with this label, or NULL (and a WARN on logger rcl_lifecycle).
const rcl_lifecycle_transition_t * rcl_lifecycle_get_transition_by_label(
  const rcl_lifecycle_state_t * state, const char * label);

#ifdef __cplusplus
}
#endif

#endif  // RCL_LIFECYCLE__RCL_LIFECYCLE_H_
