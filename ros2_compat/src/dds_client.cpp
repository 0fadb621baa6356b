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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rclcpp/client.hpp"
#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/dds_util.hpp"
#include "sample_ops.hpp"  // NOLINT(build/include_subdir): the library's own internals

namespace rclcpp
{

namespace
{

using MatchedFn = dds_return_t (*)(dds_entity_t, dds_instance_handle_t *, size_t);

std::vector<dds_instance_handle_t> matched_endpoints(dds_entity_t entity, MatchedFn fn)
{
  std::vector<dds_instance_handle_t> handles(8);
  for (;;) {
    const dds_return_t n = fn(entity, handles.data(), handles.size());
    if (n < 0) {
      return {};
    }
    const bool complete = static_cast<size_t>(n) <= handles.size();
    handles.resize(static_cast<size_t>(n));
    if (complete) {
      return handles;
    }
  }
}

}  // namespace

ClientBase::ClientBase(
  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
  const std::string & service_name)
: node_base_(std::move(node_base))
, context_(node_base_->get_context())
, service_name_(node_base_->resolve_entity_name(service_name, true, "client"))
{
}

void ClientBase::create_entities(
  const detail::SampleOps & request_type, const detail::SampleOps & response_type,
  const rmw_qos_profile_t & qos_profile)
{
  request_type_ = &request_type;
  response_type_ = &response_type;
  dds_ = context_->get_dds();
  const dds_entity_t participant = dds_->participant();
  const bool avoid = qos_profile.avoid_ros_namespace_conventions;
  request_topic_ = detail::create_topic(
    participant, request_type.descriptor,
    detail::service_topic_name("rq", service_name_, "Request", avoid));
  reply_topic_ = detail::create_topic(
    participant, response_type.descriptor,
    detail::service_topic_name("rr", service_name_, "Reply", avoid));

  dds_qos_t * qos =
    detail::make_endpoint_qos(qos_profile, "clientid=" + dds_->new_client_service_id() + ";");
  dds_listener_t * listener = dds_create_listener(this);
  dds_lset_publication_matched(
    listener, [](dds_entity_t, dds_publication_matched_status_t, void * arg) {
      static_cast<ClientBase *>(arg)->notify_match();
    });
  dds_lset_subscription_matched(
    listener, [](dds_entity_t, dds_subscription_matched_status_t, void * arg) {
      static_cast<ClientBase *>(arg)->notify_match();
    });
  request_writer_ = dds_create_writer(participant, request_topic_, qos, listener);
  reply_reader_ = dds_create_reader(participant, reply_topic_, qos, listener);
  dds_delete_listener(listener);
  dds_delete_qos(qos);
  if (request_writer_ < 0 || reply_reader_ < 0) {
    const dds_return_t rc = request_writer_ < 0 ? request_writer_ : reply_reader_;
    throw std::runtime_error(
      "could not create client for '" + service_name_ + "': " + dds_strretcode(rc));
  }
  dds_instance_handle_t handle = 0;
  dds_get_instance_handle(request_writer_, &handle);
  client_guid_ = handle;
  const int64_t node = node_base_->get_discovery_handle();
  dds_->add_endpoint(node, request_writer_, false);
  dds_->add_endpoint(node, reply_reader_, true);
}

ClientBase::~ClientBase()
{
  held_by_executor().check_release();
  if (dds_) {
    const int64_t node = node_base_->get_discovery_handle();
    if (request_writer_ > 0) {
      dds_->remove_endpoint(node, request_writer_);
    }
    if (reply_reader_ > 0) {
      dds_->remove_endpoint(node, reply_reader_);
    }
  }
  // Deleting the endpoints waits for running match listeners, which touch this object.
  for (dds_entity_t entity : {request_writer_, reply_reader_, request_topic_, reply_topic_}) {
    if (entity > 0) {
      dds_delete(entity);
    }
  }
  std::lock_guard<std::mutex> lock(match_mutex_);
}

const char * ClientBase::get_service_name() const { return service_name_.c_str(); }

bool ClientBase::exchange_in_use_by_wait_set_state(bool in_use_state)
{
  return in_use_by_wait_set_.exchange(in_use_state);
}

bool ClientBase::service_is_ready() const
{
  if (!context_->is_valid() || request_writer_ <= 0) {
    return false;
  }
  const auto readers = matched_endpoints(request_writer_, dds_get_matched_subscriptions);
  const auto writers = matched_endpoints(reply_reader_, dds_get_matched_publications);
  if (readers.empty() || writers.empty()) {
    return false;
  }
  // With server ids announced, both halves must belong to the same server.
  std::set<std::string> service_ids;
  for (dds_instance_handle_t handle : readers) {
    dds_builtintopic_endpoint_t * reader =
      dds_get_matched_subscription_data(request_writer_, handle);
    std::string id;
    if (reader != nullptr && detail::get_user_data_value(reader->qos, "serviceid", id)) {
      service_ids.insert(id);
    }
    if (reader != nullptr) {
      dds_builtintopic_free_endpoint(reader);
    }
  }
  if (service_ids.empty()) {
    return true;
  }
  for (dds_instance_handle_t handle : writers) {
    dds_builtintopic_endpoint_t * writer = dds_get_matched_publication_data(reply_reader_, handle);
    std::string id;
    const bool found = writer != nullptr &&
                       detail::get_user_data_value(writer->qos, "serviceid", id) &&
                       service_ids.count(id) != 0;
    if (writer != nullptr) {
      dds_builtintopic_free_endpoint(writer);
    }
    if (found) {
      return true;
    }
  }
  return false;
}

bool ClientBase::wait_for_service_nanoseconds(std::chrono::nanoseconds timeout)
{
  const auto start = std::chrono::steady_clock::now();
  uint64_t events;
  {
    std::lock_guard<std::mutex> lock(match_mutex_);
    events = match_events_;
  }
  if (service_is_ready()) {
    return true;
  }
  if (timeout == std::chrono::nanoseconds::zero()) {
    return false;
  }
  // Matches wake us at once; the slices only bound how late a shutdown is noticed.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  for (;;) {
    if (!context_->is_valid()) {
      return false;
    }
    auto wake = std::chrono::steady_clock::now() + kSlice;
    if (timeout > std::chrono::nanoseconds::zero()) {
      const auto end = start + timeout;
      if (std::chrono::steady_clock::now() >= end) {
        return false;
      }
      wake = std::min(wake, end);
    }
    {
      std::unique_lock<std::mutex> lock(match_mutex_);
      match_cv_.wait_until(lock, wake, [&] { return match_events_ != events; });
      events = match_events_;
    }
    if (service_is_ready()) {
      return true;
    }
  }
}

int64_t ClientBase::next_sequence_number()
{
  static std::atomic<int64_t> counter{0};
  return ++counter;
}

void ClientBase::write_request(const void * request, int64_t sequence_number)
{
  const dds_return_t rc =
    request_type_->write(request_writer_, request, client_guid_, sequence_number);
  if (rc != DDS_RETCODE_OK) {
    throw std::runtime_error(std::string("failed to send request: ") + dds_strretcode(rc));
  }
}

void ClientBase::take_replies(
  const std::function<void(const void * sample, int64_t sequence_number)> & visit)
{
  detail::take_each(reply_reader_, [&](const void * sample, detail::DdsInstanceHandle) {
    uint64_t guid;
    int64_t sequence_number;
    response_type_->request_id(sample, guid, sequence_number);
    // Every client of this service in the graph shares the reply topic.
    if (guid == client_guid_) {
      visit(sample, sequence_number);
    }
  });
}

void ClientBase::from_reply(const void * sample, void * response) const
{
  response_type_->from_c(sample, response);
}

void ClientBase::notify_match()
{
  // Notified under the lock, so that the destructor's lock orders it before the members go.
  std::lock_guard<std::mutex> lock(match_mutex_);
  ++match_events_;
  match_cv_.notify_all();
}

}  // namespace rclcpp
