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

#include <stdexcept>
#include <string>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_util.hpp"
#include "rclcpp/publisher.hpp"
#include "rclcpp/subscription.hpp"
#include "sample_ops.hpp"  // NOLINT(build/include_subdir): the library's own internals

namespace rclcpp
{

namespace
{

std::string dds_topic_name(const std::string & fqn, const rmw_qos_profile_t & profile)
{
  return profile.avoid_ros_namespace_conventions ? fqn : "rt" + fqn;
}

// The topic and its writer or reader; the endpoint is listed with the node for graph tools.
struct Endpoint
{
  dds_entity_t topic;
  dds_entity_t entity;
};

Endpoint create_endpoint(
  const std::shared_ptr<detail::DdsContext> & dds,
  const std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> & node_base,
  const std::string & fqn, const dds_topic_descriptor_t * type, const rclcpp::QoS & qos,
  bool reader)
{
  const dds_entity_t participant = dds->participant();
  const rmw_qos_profile_t & profile = qos.get_rmw_qos_profile();
  const dds_entity_t topic = detail::create_topic(participant, type, dds_topic_name(fqn, profile));
  dds_qos_t * dds_qos = detail::make_endpoint_qos(profile, "");
  const dds_entity_t entity = reader ? dds_create_reader(participant, topic, dds_qos, NULL)
                                     : dds_create_writer(participant, topic, dds_qos, NULL);
  dds_delete_qos(dds_qos);
  if (entity < 0) {
    dds_delete(topic);
    throw std::runtime_error(
      std::string("could not create ") + (reader ? "subscription" : "publisher") + " on '" + fqn +
      "': " + dds_strretcode(entity));
  }
  dds->add_endpoint(node_base->get_discovery_handle(), entity, reader);
  return {topic, entity};
}

}  // namespace

PublisherBase::PublisherBase(
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
  const std::string & topic_name, const detail::SampleOps & type, const rclcpp::QoS & qos)
: node_base_(std::move(node_base))
, type_(type)
, topic_name_(node_base_->resolve_entity_name(topic_name, false, "publisher"))
{
  dds_ = node_base_->get_context()->get_dds();
  const Endpoint endpoint =
    create_endpoint(dds_, node_base_, topic_name_, type.descriptor, qos, false);
  topic_ = endpoint.topic;
  writer_ = endpoint.entity;
}

PublisherBase::~PublisherBase()
{
  dds_->remove_endpoint(node_base_->get_discovery_handle(), writer_);
  dds_delete(writer_);
  dds_delete(topic_);
}

const char * PublisherBase::get_topic_name() const { return topic_name_.c_str(); }

void PublisherBase::write(const void * message)
{
  // rclcpp drops a message published after shutdown without a word.
  if (!node_base_->get_context()->is_valid()) {
    return;
  }
  const dds_return_t rc = type_.write(writer_, message, 0, 0);
  if (rc != DDS_RETCODE_OK) {
    throw std::runtime_error(std::string("failed to publish message: ") + dds_strretcode(rc));
  }
}

SubscriptionBase::SubscriptionBase(
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
  const std::string & topic_name, const detail::SampleOps & type, const rclcpp::QoS & qos)
: node_base_(std::move(node_base))
, type_(type)
, topic_name_(node_base_->resolve_entity_name(topic_name, false, "subscription"))
{
  dds_ = node_base_->get_context()->get_dds();
  const Endpoint endpoint =
    create_endpoint(dds_, node_base_, topic_name_, type.descriptor, qos, true);
  topic_ = endpoint.topic;
  reader_ = endpoint.entity;
}

SubscriptionBase::~SubscriptionBase()
{
  held_by_executor().check_release();
  dds_->remove_endpoint(node_base_->get_discovery_handle(), reader_);
  dds_delete(reader_);
  dds_delete(topic_);
}

const char * SubscriptionBase::get_topic_name() const { return topic_name_.c_str(); }

void SubscriptionBase::take_samples(const detail::SampleVisitor & visit)
{
  detail::take_each(reader_, visit);
}

void SubscriptionBase::from_sample(const void * sample, void * message) const
{
  type_.from_c(sample, message);
}

}  // namespace rclcpp
