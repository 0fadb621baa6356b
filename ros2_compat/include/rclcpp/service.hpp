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

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/sample_types.hpp"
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

  detail::DdsEntity get_reader() const override { return request_reader_; }
  std::string describe() const override { return "service '" + service_name_ + "'"; }

protected:
  void create_entities(
    const detail::SampleOps & request_type, const detail::SampleOps & response_type,
    const rmw_qos_profile_t & qos_profile);

  /// Takes every available request, calling `visit` with it and its request header.
  void take_requests(
    const std::function<void(const void * sample, std::shared_ptr<rmw_request_id_t> header)> &
      visit);
  /// Converts a taken request sample to a request.
  void from_request(const void * sample, void * request) const;

  /// Writes a response once the client's reply reader is matched (waiting up to 100 ms).
  void write_reply(const rmw_request_id_t & req_id, const void * response);

private:
  enum class ClientPresence
  {
    Yes,
    Maybe,
    Gone
  };
  ClientPresence check_reply_reader(detail::DdsInstanceHandle request_writer) const;

  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  std::shared_ptr<detail::DdsContext> dds_;
  std::string service_name_;
  std::string logger_name_;
  const detail::SampleOps * request_type_ = nullptr;
  const detail::SampleOps * response_type_ = nullptr;
  detail::DdsEntity request_topic_ = 0;
  detail::DdsEntity reply_topic_ = 0;
  detail::DdsEntity request_reader_ = 0;
  detail::DdsEntity reply_writer_ = 0;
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
      detail::SampleOpsOf<Request>::get(), detail::SampleOpsOf<Response>::get(), qos_profile);
  }

  /// Answer a request; for deferred callbacks, from any thread and at any later time.
  void send_response(rmw_request_id_t & req_id, Response & response)
  {
    write_reply(req_id, &response);
  }

  void take_work(std::vector<std::function<void()>> & out) override
  {
    auto self = std::static_pointer_cast<Service<ServiceT>>(shared_from_this());
    take_requests([&](const void * sample, std::shared_ptr<rmw_request_id_t> header) {
      auto request = std::make_shared<Request>();
      from_request(sample, request.get());
      out.push_back([self, header, request]() {
        auto response = self->any_callback_.dispatch(self, header, request);
        if (response) {
          self->send_response(*header, *response);
        }
      });
    });
  }

private:
  AnyServiceCallback<ServiceT> any_callback_;
};

}  // namespace rclcpp

#endif  // RCLCPP__SERVICE_HPP_
