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

#include <rcutils/logging_macros.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_util.hpp"
#include "rclcpp/service.hpp"
#include "sample_ops.hpp"  // NOLINT(build/include_subdir): the library's own internals

namespace rclcpp
{

ServiceBase::ServiceBase(
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
  const std::string & service_name)
: node_base_(std::move(node_base))
, service_name_(node_base_->resolve_entity_name(service_name, true, "service"))
, logger_name_(std::string(node_base_->get_name()) + ".rclcpp")
{
}

void ServiceBase::create_entities(
  const detail::SampleOps & request_type, const detail::SampleOps & response_type,
  const rmw_qos_profile_t & qos_profile)
{
  request_type_ = &request_type;
  response_type_ = &response_type;
  dds_ = node_base_->get_context()->get_dds();
  const dds_entity_t participant = dds_->participant();
  const bool avoid = qos_profile.avoid_ros_namespace_conventions;
  request_topic_ = detail::create_topic(
    participant, request_type.descriptor,
    detail::service_topic_name("rq", service_name_, "Request", avoid));
  reply_topic_ = detail::create_topic(
    participant, response_type.descriptor,
    detail::service_topic_name("rr", service_name_, "Reply", avoid));

  dds_qos_t * qos =
    detail::make_endpoint_qos(qos_profile, "serviceid=" + dds_->new_client_service_id() + ";");
  request_reader_ = dds_create_reader(participant, request_topic_, qos, NULL);
  dds_listener_t * listener = dds_create_listener(this);
  dds_lset_publication_matched(
    listener, [](dds_entity_t, dds_publication_matched_status_t, void * arg) {
      auto * self = static_cast<ServiceBase *>(arg);
      // Notified under the lock, so that the destructor's lock orders it before the members go.
      std::lock_guard<std::mutex> lock(self->match_mutex_);
      ++self->match_events_;
      self->match_cv_.notify_all();
    });
  reply_writer_ = dds_create_writer(participant, reply_topic_, qos, listener);
  dds_delete_listener(listener);
  dds_delete_qos(qos);
  if (request_reader_ < 0 || reply_writer_ < 0) {
    const dds_return_t rc = request_reader_ < 0 ? request_reader_ : reply_writer_;
    throw std::runtime_error(
      "could not create service '" + service_name_ + "': " + dds_strretcode(rc));
  }
  const int64_t node = node_base_->get_discovery_handle();
  dds_->add_endpoint(node, request_reader_, true);
  dds_->add_endpoint(node, reply_writer_, false);
}

ServiceBase::~ServiceBase()
{
  held_by_executor().check_release();
  if (dds_) {
    const int64_t node = node_base_->get_discovery_handle();
    if (request_reader_ > 0) {
      dds_->remove_endpoint(node, request_reader_);
    }
    if (reply_writer_ > 0) {
      dds_->remove_endpoint(node, reply_writer_);
    }
  }
  // Deleting the writer waits for a running match listener, which touches this object.
  for (dds_entity_t entity : {reply_writer_, request_reader_, reply_topic_, request_topic_}) {
    if (entity > 0) {
      dds_delete(entity);
    }
  }
  std::lock_guard<std::mutex> lock(match_mutex_);
}

const char * ServiceBase::get_service_name() const { return service_name_.c_str(); }

bool ServiceBase::exchange_in_use_by_wait_set_state(bool in_use_state)
{
  return in_use_by_wait_set_.exchange(in_use_state);
}

namespace
{

std::shared_ptr<rmw_request_id_t> make_request_header(
  uint64_t client_guid, int64_t sequence_number, dds_instance_handle_t request_writer)
{
  // As rmw_cyclonedds: the client's id, then the local handle of its request writer, which
  // the reply path needs to find the client's reply reader.
  auto header = std::make_shared<rmw_request_id_t>();
  std::memcpy(header->writer_guid, &client_guid, sizeof(client_guid));
  std::memcpy(header->writer_guid + sizeof(client_guid), &request_writer, sizeof(request_writer));
  header->sequence_number = sequence_number;
  return header;
}

}  // namespace

void ServiceBase::take_requests(
  const std::function<void(const void * sample, std::shared_ptr<rmw_request_id_t> header)> & visit)
{
  detail::take_each(request_reader_, [&](const void * sample, dds_instance_handle_t publication) {
    uint64_t client_guid;
    int64_t sequence_number;
    request_type_->request_id(sample, client_guid, sequence_number);
    visit(sample, make_request_header(client_guid, sequence_number, publication));
  });
}

void ServiceBase::from_request(const void * sample, void * request) const
{
  request_type_->from_c(sample, request);
}

ServiceBase::ClientPresence ServiceBase::check_reply_reader(
  dds_instance_handle_t request_writer) const
{
  dds_builtintopic_endpoint_t * writer =
    dds_get_matched_publication_data(request_reader_, request_writer);
  if (writer == nullptr) {
    return ClientPresence::Gone;
  }
  std::string client_id;
  const bool has_id = detail::get_user_data_value(writer->qos, "clientid", client_id);
  dds_builtintopic_free_endpoint(writer);
  if (!has_id) {
    return ClientPresence::Yes;  // a client that names no id: no way to check, assume matched
  }
  std::vector<dds_instance_handle_t> readers(16);
  for (;;) {
    const dds_return_t n =
      dds_get_matched_subscriptions(reply_writer_, readers.data(), readers.size());
    if (n < 0) {
      return ClientPresence::Maybe;
    }
    if (static_cast<size_t>(n) <= readers.size()) {
      readers.resize(static_cast<size_t>(n));
      break;
    }
    readers.resize(static_cast<size_t>(n));
  }
  for (dds_instance_handle_t handle : readers) {
    dds_builtintopic_endpoint_t * reader = dds_get_matched_subscription_data(reply_writer_, handle);
    if (reader == nullptr) {
      continue;
    }
    std::string reader_id;
    const bool match =
      detail::get_user_data_value(reader->qos, "clientid", reader_id) && reader_id == client_id;
    dds_builtintopic_free_endpoint(reader);
    if (match) {
      return ClientPresence::Yes;
    }
  }
  return ClientPresence::Maybe;
}

void ServiceBase::write_reply(const rmw_request_id_t & req_id, const void * response)
{
  uint64_t client_guid;
  dds_instance_handle_t request_writer;
  std::memcpy(&client_guid, req_id.writer_guid, sizeof(client_guid));
  std::memcpy(&request_writer, req_id.writer_guid + sizeof(client_guid), sizeof(request_writer));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  ClientPresence presence;
  for (;;) {
    uint64_t events;
    {
      std::lock_guard<std::mutex> lock(match_mutex_);
      events = match_events_;
    }
    presence = check_reply_reader(request_writer);
    if (presence != ClientPresence::Maybe || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::unique_lock<std::mutex> lock(match_mutex_);
    match_cv_.wait_until(
      lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
      [&] { return match_events_ != events; });
  }
  switch (presence) {
    case ClientPresence::Gone:
      return;  // the client left; nobody to answer
    case ClientPresence::Maybe:
      RCUTILS_LOG_WARN_NAMED(
        logger_name_.c_str(), "failed to send response to %s (timeout): %s", service_name_.c_str(),
        "client will not receive response");
      return;
    case ClientPresence::Yes:
      break;
  }
  const dds_return_t rc =
    response_type_->write(reply_writer_, response, client_guid, req_id.sequence_number);
  if (rc != DDS_RETCODE_OK) {
    throw std::runtime_error(std::string("failed to send response: ") + dds_strretcode(rc));
  }
}

}  // namespace rclcpp
