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

#ifndef RCLCPP__DETAIL__DDS_HANDLES_HPP_
#define RCLCPP__DETAIL__DDS_HANDLES_HPP_

#include <cstdint>
#include <functional>

namespace rclcpp
{
namespace detail
{

// Cyclone's dds_entity_t and dds_instance_handle_t; the public headers stay free of Cyclone's
// own, which real rclcpp does not bring in either.
using DdsEntity = int32_t;
using DdsInstanceHandle = uint64_t;

class DdsContext;

/// How one message type travels: its C type's descriptor and the conversions, defined in the
/// library for the types the stand-in carries.
struct SampleOps;

/// `get()` gives the SampleOps of MessageT; declared for each carried type only.
template <typename MessageT>
struct SampleOpsOf;

/// Called for each valid sample taken from a reader, which owns the sample for the call only.
using SampleVisitor = std::function<void(const void * sample, DdsInstanceHandle publication)>;

}  // namespace detail
}  // namespace rclcpp

#endif  // RCLCPP__DETAIL__DDS_HANDLES_HPP_
