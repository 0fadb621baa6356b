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

#ifndef RCLCPP__SUBSCRIPTION_HPP_
#define RCLCPP__SUBSCRIPTION_HPP_

#include <dds/dds.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/message_type_support.hpp"
#include "rclcpp/detail/waitable.hpp"
#include "rclcpp/macros.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/qos.hpp"

namespace rclcpp
{

/// The DDS side of a subscription: a reader on rt/<topic> that executors wait on.
class SubscriptionBase : public detail::Waitable,
                         public std::enable_shared_from_this<SubscriptionBase>
{
public:
  RCLCPP_SMART_PTR_ALIASES_ONLY(SubscriptionBase)

  SubscriptionBase(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & topic_name, const dds_topic_descriptor_t * type, const rclcpp::QoS & qos);
  virtual ~SubscriptionBase();

  SubscriptionBase(const SubscriptionBase &) = delete;
  SubscriptionBase & operator=(const SubscriptionBase &) = delete;

  /// The fully qualified topic name.
  const char * get_topic_name() const;

  dds_entity_t get_reader() const override { return reader_; }
  std::string describe() const override { return "subscription '" + topic_name_ + "'"; }

protected:
  /// Take up to `max` loaned samples; returns how many (0 when none).
  int take_samples(void ** samples, dds_sample_info_t * infos, int max);
  void return_samples(void ** samples, int count);

private:
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  std::string topic_name_;
  dds_entity_t topic_ = 0;
  dds_entity_t reader_ = 0;
};

template <typename MessageT>
class Subscription : public SubscriptionBase
{
public:
  RCLCPP_SMART_PTR_DEFINITIONS(Subscription)
  using Callback = std::function<void(std::shared_ptr<MessageT>)>;

  Subscription(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & topic_name, const rclcpp::QoS & qos, Callback callback)
  : SubscriptionBase(
      std::move(node_base), topic_name, detail::TopicType<MessageT>::descriptor(), qos)
  , callback_(std::move(callback))
  {
  }

  void take_work(std::vector<std::function<void()>> & out) override
  {
    using CType = typename detail::TopicType<MessageT>::CType;
    constexpr int kBatch = 16;
    auto self = std::static_pointer_cast<Subscription<MessageT>>(shared_from_this());
    for (;;) {
      void * samples[kBatch] = {};
      dds_sample_info_t infos[kBatch];
      const int n = take_samples(samples, infos, kBatch);
      for (int i = 0; i < n; ++i) {
        if (!infos[i].valid_data) {
          continue;
        }
        auto message = std::make_shared<MessageT>();
        detail::TopicType<MessageT>::from_c(*static_cast<const CType *>(samples[i]), *message);
        out.push_back([self, message]() { self->callback_(message); });
      }
      return_samples(samples, n);
      if (n < kBatch) {
        break;
      }
    }
  }

private:
  Callback callback_;
};

}  // namespace rclcpp

#endif  // RCLCPP__SUBSCRIPTION_HPP_
