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

#ifndef RCLCPP__PUBLISHER_HPP_
#define RCLCPP__PUBLISHER_HPP_

#include <memory>
#include <string>
#include <utility>

#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/sample_types.hpp"
#include "rclcpp/macros.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/qos.hpp"

namespace rclcpp
{

/// The DDS side of a publisher: a writer on rt/<topic>, listed among its node's writers.
class PublisherBase
{
public:
  RCLCPP_SMART_PTR_ALIASES_ONLY(PublisherBase)

  PublisherBase(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & topic_name, const detail::SampleOps & type, const rclcpp::QoS & qos);
  virtual ~PublisherBase();

  PublisherBase(const PublisherBase &) = delete;
  PublisherBase & operator=(const PublisherBase &) = delete;

  /// The fully qualified topic name.
  const char * get_topic_name() const;

protected:
  /// Writes one message of this publisher's type; thread-safe. Throws when DDS refuses it.
  void write(const void * message);

private:
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  const detail::SampleOps & type_;
  std::string topic_name_;
  detail::DdsEntity topic_ = 0;
  detail::DdsEntity writer_ = 0;
};

template <typename MessageT>
class Publisher : public PublisherBase
{
public:
  RCLCPP_SMART_PTR_DEFINITIONS(Publisher)

  Publisher(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & topic_name, const rclcpp::QoS & qos)
  : PublisherBase(std::move(node_base), topic_name, detail::SampleOpsOf<MessageT>::get(), qos)
  {
  }

  /// Publishes a copy of the message; several threads may publish at once.
  void publish(const MessageT & msg) { write(&msg); }
};

}  // namespace rclcpp

#endif  // RCLCPP__PUBLISHER_HPP_
