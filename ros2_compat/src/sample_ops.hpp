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

#ifndef SAMPLE_OPS_HPP_
#define SAMPLE_OPS_HPP_

#include <dds/dds.h>

#include <cstdint>
#include <type_traits>

#include "rclcpp/detail/dds_handles.hpp"

namespace rclcpp
{
namespace detail
{

static_assert(std::is_same_v<DdsEntity, dds_entity_t>, "DdsEntity must be dds_entity_t");
static_assert(
  std::is_same_v<DdsInstanceHandle, dds_instance_handle_t>,
  "DdsInstanceHandle must be dds_instance_handle_t");

struct SampleOps
{
  const dds_topic_descriptor_t * descriptor;
  /// Converts the message to its C sample, stamped with (guid, seq) where the type starts with
  /// the request header, and writes it.
  dds_return_t (*write)(dds_entity_t writer, const void * message, uint64_t guid, int64_t seq);
  void (*from_c)(const void * sample, void * message);
  /// The request header of a service sample; null for topic types.
  void (*request_id)(const void * sample, uint64_t & guid, int64_t & seq);
};

/// Takes every available sample of `reader` in batches, calling `visit` for the valid ones.
void take_each(dds_entity_t reader, const SampleVisitor & visit);

}  // namespace detail
}  // namespace rclcpp

#endif  // SAMPLE_OPS_HPP_
