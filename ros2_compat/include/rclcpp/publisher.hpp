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

#include <dds/dds.h>

#include <memory>
#include <string>
#include <utility>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/message_type_support.hpp"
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
    const std::string & topic_name, const dds_topic_descriptor_t * type, const rclcpp::QoS & qos);
  virtual ~PublisherBase();

  PublisherBase(const PublisherBase &) = delete;
  PublisherBase & operator=(const PublisherBase &) = delete;

  /// The fully qualified topic name.
  const char * get_topic_name() const;

protected:
  /// Writes one C sample; thread-safe. Throws once the context is shut down.
  void write(const void * sample);

private:
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  std::string topic_name_;
  dds_entity_t topic_ = 0;
  dds_entity_t writer_ = 0;
};

template <typename MessageT>
class Publisher : public PublisherBase
{
public:
  RCLCPP_SMART_PTR_DEFINITIONS(Publisher)

  Publisher(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & topic_name, const rclcpp::QoS & qos)
  : PublisherBase(std::move(node_base), topic_name, detail::TopicType<MessageT>::descriptor(), qos)
  {
  }

  /// Publishes a copy of the message; several threads may publish at once.
  void publish(const MessageT & msg)
  {
    typename detail::TopicType<MessageT>::Buffer buffer;
    detail::TopicType<MessageT>::to_c(msg, buffer);
    write(&buffer.sample);
  }
};

}  // namespace rclcpp

#endif  // RCLCPP__PUBLISHER_HPP_
