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

#include "sample_ops.hpp"  // NOLINT(build/include_subdir): the library's own internals

#include "rclcpp/detail/message_type_support.hpp"
#include "rclcpp/detail/parameter_type_support.hpp"
#include "rclcpp/detail/sample_types.hpp"
#include "rclcpp/detail/type_support.hpp"

namespace rclcpp
{
namespace detail
{

namespace
{

// Traits is DdsType<MessageT> (service types, which start with the request header) or
// TopicType<MessageT>.
template <typename Traits, typename MessageT, bool kRequestHeader>
dds_return_t write_sample(dds_entity_t writer, const void * message, uint64_t guid, int64_t seq)
{
  typename Traits::Buffer buffer;
  Traits::to_c(*static_cast<const MessageT *>(message), buffer);
  if constexpr (kRequestHeader) {
    buffer.sample.guid = guid;
    buffer.sample.seq = seq;
  } else {
    (void)guid;
    (void)seq;
  }
  return dds_write(writer, &buffer.sample);
}

template <typename Traits, typename MessageT>
void sample_from_c(const void * sample, void * message)
{
  Traits::from_c(
    *static_cast<const typename Traits::CType *>(sample), *static_cast<MessageT *>(message));
}

template <typename Traits>
void sample_request_id(const void * sample, uint64_t & guid, int64_t & seq)
{
  const auto * c = static_cast<const typename Traits::CType *>(sample);
  guid = c->guid;
  seq = c->seq;
}

template <typename MessageT>
SampleOps service_ops()
{
  using Traits = DdsType<MessageT>;
  return {
    Traits::descriptor(), &write_sample<Traits, MessageT, true>, &sample_from_c<Traits, MessageT>,
    &sample_request_id<Traits>};
}

template <typename MessageT>
SampleOps topic_ops()
{
  using Traits = TopicType<MessageT>;
  return {
    Traits::descriptor(), &write_sample<Traits, MessageT, false>, &sample_from_c<Traits, MessageT>,
    nullptr};
}

}  // namespace

void take_each(dds_entity_t reader, const SampleVisitor & visit)
{
  constexpr int kBatch = 16;
  for (;;) {
    void * samples[kBatch] = {};
    dds_sample_info_t infos[kBatch];
    const dds_return_t n = dds_take(reader, samples, infos, kBatch, kBatch);
    if (n <= 0) {
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (infos[i].valid_data) {
        visit(samples[i], infos[i].publication_handle);
      }
    }
    dds_return_loan(reader, samples, n);
    if (n < kBatch) {
      return;
    }
  }
}

#define RCLCPP_DETAIL_SAMPLE_OPS(TYPE, MAKE)   \
  const SampleOps & SampleOpsOf<TYPE>::get()   \
  {                                            \
    static const SampleOps ops = MAKE<TYPE>(); \
    return ops;                                \
  }

#define RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(SRV)          \
  RCLCPP_DETAIL_SAMPLE_OPS(SRV##_Request, service_ops) \
  RCLCPP_DETAIL_SAMPLE_OPS(SRV##_Response, service_ops)

RCLCPP_DETAIL_SAMPLE_OPS(diagnostic_msgs::msg::DiagnosticArray, topic_ops)
RCLCPP_DETAIL_SAMPLE_OPS(lifecycle_msgs::msg::TransitionEvent, topic_ops)
RCLCPP_DETAIL_SAMPLE_OPS(rcl_interfaces::msg::Log, topic_ops)
RCLCPP_DETAIL_SAMPLE_OPS(rcl_interfaces::msg::ParameterEvent, topic_ops)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(lifecycle_msgs::srv::ChangeState)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(lifecycle_msgs::srv::GetAvailableStates)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(lifecycle_msgs::srv::GetAvailableTransitions)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(lifecycle_msgs::srv::GetState)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::DescribeParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::GetParameterTypes)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::GetParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::ListParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::SetParameters)
RCLCPP_DETAIL_SERVICE_SAMPLE_OPS(rcl_interfaces::srv::SetParametersAtomically)

#undef RCLCPP_DETAIL_SERVICE_SAMPLE_OPS
#undef RCLCPP_DETAIL_SAMPLE_OPS

}  // namespace detail
}  // namespace rclcpp
