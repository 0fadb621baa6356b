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

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/sample_types.hpp"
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
    const std::string & topic_name, const detail::SampleOps & type, const rclcpp::QoS & qos);
  virtual ~SubscriptionBase();

  SubscriptionBase(const SubscriptionBase &) = delete;
  SubscriptionBase & operator=(const SubscriptionBase &) = delete;

  /// The fully qualified topic name.
  const char * get_topic_name() const;

  detail::DdsEntity get_reader() const override { return reader_; }
  std::string describe() const override { return "subscription '" + topic_name_ + "'"; }

protected:
  /// Takes every available sample, calling `visit` for each valid one.
  void take_samples(const detail::SampleVisitor & visit);
  /// Converts a taken sample to a message of this subscription's type.
  void from_sample(const void * sample, void * message) const;

private:
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  const detail::SampleOps & type_;
  std::string topic_name_;
  detail::DdsEntity topic_ = 0;
  detail::DdsEntity reader_ = 0;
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
  : SubscriptionBase(std::move(node_base), topic_name, detail::SampleOpsOf<MessageT>::get(), qos)
  , callback_(std::move(callback))
  {
  }

  void take_work(std::vector<std::function<void()>> & out) override
  {
    auto self = std::static_pointer_cast<Subscription<MessageT>>(shared_from_this());
    take_samples([&](const void * sample, detail::DdsInstanceHandle) {
      auto message = std::make_shared<MessageT>();
      from_sample(sample, message.get());
      out.push_back([self, message]() { self->callback_(message); });
    });
  }

private:
  Callback callback_;
};

}  // namespace rclcpp

#endif  // RCLCPP__SUBSCRIPTION_HPP_
