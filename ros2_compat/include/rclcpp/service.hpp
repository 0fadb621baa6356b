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

#ifndef RCLCPP__SERVICE_HPP_
#define RCLCPP__SERVICE_HPP_

#include <dds/dds.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_context.hpp"
#include "rclcpp/detail/parameter_type_support.hpp"
#include "rclcpp/detail/type_support.hpp"
#include "rclcpp/detail/waitable.hpp"
#include "rclcpp/macros.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rmw/qos_profiles.h"
#include "rmw/types.h"

namespace rclcpp
{

template <typename ServiceT>
class Service;

/// The four callback forms a service accepts, resolved once when the service is made.
template <typename ServiceT>
class AnyServiceCallback
{
public:
  using SharedRequest = std::shared_ptr<typename ServiceT::Request>;
  using SharedResponse = std::shared_ptr<typename ServiceT::Response>;
  using SharedHeader = std::shared_ptr<rmw_request_id_t>;
  using SharedService = std::shared_ptr<rclcpp::Service<ServiceT>>;

  template <typename CallbackT>
  void set(CallbackT && callback)
  {
    using Decayed = std::decay_t<CallbackT>;
    if constexpr (std::is_same_v<Decayed, std::nullptr_t>) {
      throw_null();
    } else if constexpr (std::is_invocable_v<  // NOLINT(readability/braces)
                           Decayed &, SharedHeader, SharedRequest, SharedResponse>) {
      with_header_ = std::forward<CallbackT>(callback);
      if (!with_header_) {
        throw_null();
      }
    } else if constexpr (std::is_invocable_v<  // NOLINT(readability/braces)
                           Decayed &, SharedService, SharedHeader, SharedRequest>) {
      deferred_with_service_ = std::forward<CallbackT>(callback);
      if (!deferred_with_service_) {
        throw_null();
      }
    } else if constexpr (std::is_invocable_v<Decayed &, SharedRequest, SharedResponse>) {
      plain_ = std::forward<CallbackT>(callback);
      if (!plain_) {
        throw_null();
      }
    } else if constexpr (std::is_invocable_v<Decayed &, SharedHeader, SharedRequest>) {
      deferred_ = std::forward<CallbackT>(callback);
      if (!deferred_) {
        throw_null();
      }
    } else {
      static_assert(
        std::is_same_v<Decayed, void>, "service callback has none of the accepted signatures");
    }
  }

  /// Runs the callback; returns the response to send now, or null when the callback defers it.
  SharedResponse dispatch(
    const SharedService & service, const SharedHeader & header, const SharedRequest & request)
  {
    if (deferred_) {
      deferred_(header, request);
      return nullptr;
    }
    if (deferred_with_service_) {
      deferred_with_service_(service, header, request);
      return nullptr;
    }
    auto response = std::make_shared<typename ServiceT::Response>();
    if (with_header_) {
      with_header_(header, request, response);
    } else {
      plain_(request, response);
    }
    return response;
  }

private:
  [[noreturn]] static void throw_null()
  {
    throw std::invalid_argument("AnyServiceCallback::set(): callback cannot be nullptr");
  }

  std::function<void(SharedRequest, SharedResponse)> plain_;
  std::function<void(SharedHeader, SharedRequest, SharedResponse)> with_header_;
  std::function<void(SharedHeader, SharedRequest)> deferred_;
  std::function<void(SharedService, SharedHeader, SharedRequest)> deferred_with_service_;
};

/// The DDS side of a service: request reader and reply writer on rq/<name>Request, rr/<name>Reply.
class ServiceBase : public detail::Waitable, public std::enable_shared_from_this<ServiceBase>
{
public:
  RCLCPP_SMART_PTR_ALIASES_ONLY(ServiceBase)

  ServiceBase(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & service_name);
  virtual ~ServiceBase();

  ServiceBase(const ServiceBase &) = delete;
  ServiceBase & operator=(const ServiceBase &) = delete;

  /// The fully qualified name of the service.
  const char * get_service_name() const;

  /// Used by executors so that one service is waited on by one wait set at a time.
  bool exchange_in_use_by_wait_set_state(bool in_use_state);

  dds_entity_t get_reader() const override { return request_reader_; }
  std::string describe() const override { return "service '" + service_name_ + "'"; }

protected:
  void create_entities(
    const dds_topic_descriptor_t * request_type, const dds_topic_descriptor_t * response_type,
    const rmw_qos_profile_t & qos_profile);

  /// Take up to `max` loaned request samples; returns how many (0 when none).
  int take_requests(void ** samples, dds_sample_info_t * infos, int max);
  void return_requests(void ** samples, int count);

  /// Writes a reply sample once the client's reply reader is matched (waiting up to 100 ms).
  void write_reply(const void * sample, dds_instance_handle_t request_writer);

  static std::shared_ptr<rmw_request_id_t> make_request_header(
    uint64_t client_guid, int64_t sequence_number, dds_instance_handle_t request_writer);

private:
  enum class ClientPresence
  {
    Yes,
    Maybe,
    Gone
  };
  ClientPresence check_reply_reader(dds_instance_handle_t request_writer) const;
  static void on_reply_matched(dds_entity_t writer, dds_publication_matched_status_t, void * arg);

  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  std::string service_name_;
  std::string logger_name_;
  dds_entity_t request_topic_ = 0;
  dds_entity_t reply_topic_ = 0;
  dds_entity_t request_reader_ = 0;
  dds_entity_t reply_writer_ = 0;
  std::atomic_bool in_use_by_wait_set_{false};
  std::mutex match_mutex_;
  std::condition_variable match_cv_;
  uint64_t match_events_ = 0;
};

template <typename ServiceT>
class Service : public ServiceBase
{
public:
  using Request = typename ServiceT::Request;
  using Response = typename ServiceT::Response;
  using CallbackType =
    std::function<void(const std::shared_ptr<Request>, std::shared_ptr<Response>)>;
  using CallbackWithHeaderType = std::function<void(
    const std::shared_ptr<rmw_request_id_t>, const std::shared_ptr<Request>,
    std::shared_ptr<Response>)>;
  RCLCPP_SMART_PTR_DEFINITIONS(Service)

  template <typename CallbackT>
  Service(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & service_name, CallbackT && callback,
    const rmw_qos_profile_t & qos_profile = rmw_qos_profile_services_default)
  : ServiceBase(std::move(node_base), service_name)
  {
    any_callback_.set(std::forward<CallbackT>(callback));
    create_entities(
      detail::DdsType<Request>::descriptor(), detail::DdsType<Response>::descriptor(), qos_profile);
  }

  /// Answer a request; for deferred callbacks, from any thread and at any later time.
  void send_response(rmw_request_id_t & req_id, Response & response)
  {
    typename detail::DdsType<Response>::Buffer buffer;
    detail::DdsType<Response>::to_c(response, buffer);
    uint64_t client_guid;
    dds_instance_handle_t request_writer;
    std::memcpy(&client_guid, req_id.writer_guid, sizeof(client_guid));
    std::memcpy(&request_writer, req_id.writer_guid + sizeof(client_guid), sizeof(request_writer));
    buffer.sample.guid = client_guid;
    buffer.sample.seq = req_id.sequence_number;
    write_reply(&buffer.sample, request_writer);
  }

  void take_work(std::vector<std::function<void()>> & out) override
  {
    using CType = typename detail::DdsType<Request>::CType;
    constexpr int kBatch = 16;
    auto self = std::static_pointer_cast<Service<ServiceT>>(shared_from_this());
    for (;;) {
      void * samples[kBatch] = {};
      dds_sample_info_t infos[kBatch];
      const int n = take_requests(samples, infos, kBatch);
      for (int i = 0; i < n; ++i) {
        if (!infos[i].valid_data) {
          continue;
        }
        const auto * sample = static_cast<const CType *>(samples[i]);
        auto request = std::make_shared<Request>();
        detail::DdsType<Request>::from_c(*sample, *request);
        auto header = make_request_header(sample->guid, sample->seq, infos[i].publication_handle);
        out.push_back([self, header, request]() {
          auto response = self->any_callback_.dispatch(self, header, request);
          if (response) {
            self->send_response(*header, *response);
          }
        });
      }
      return_requests(samples, n);
      if (n < kBatch) {
        break;
      }
    }
  }

private:
  AnyServiceCallback<ServiceT> any_callback_;
};

}  // namespace rclcpp

#endif  // RCLCPP__SERVICE_HPP_
