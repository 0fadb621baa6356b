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

#ifndef RCLCPP__CLIENT_HPP_
#define RCLCPP__CLIENT_HPP_

#include <rcutils/logging_macros.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "rclcpp/context.hpp"
#include "rclcpp/detail/dds_handles.hpp"
#include "rclcpp/detail/sample_types.hpp"
#include "rclcpp/detail/waitable.hpp"
#include "rclcpp/macros.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rmw/qos_profiles.h"
#include "rmw/types.h"

namespace rclcpp
{

namespace detail
{

/// A future together with the sequence number of the request it belongs to.
template <typename FutureT>
struct FutureAndRequestId
{
  FutureT future;
  int64_t request_id;

  FutureAndRequestId(FutureT impl, int64_t req_id) : future(std::move(impl)), request_id(req_id) {}

  /// Implicit conversion to the future by reference.
  operator FutureT &() { return this->future; }

  [[deprecated("FutureAndRequestId: use .future instead of an implicit conversion")]]
  operator FutureT()
  {
    return this->future;
  }

  auto get() { return this->future.get(); }
  bool valid() const noexcept { return this->future.valid(); }
  void wait() const { return this->future.wait(); }
  template <class Rep, class Period>
  std::future_status wait_for(const std::chrono::duration<Rep, Period> & timeout_duration) const
  {
    return this->future.wait_for(timeout_duration);
  }
  template <class Clock, class Duration>
  std::future_status wait_until(const std::chrono::time_point<Clock, Duration> & timeout_time) const
  {
    return this->future.wait_until(timeout_time);
  }

  FutureAndRequestId(FutureAndRequestId && other) noexcept = default;
  FutureAndRequestId(const FutureAndRequestId & other) = delete;
  FutureAndRequestId & operator=(FutureAndRequestId && other) noexcept = default;
  FutureAndRequestId & operator=(const FutureAndRequestId & other) = delete;
  ~FutureAndRequestId() = default;
};

}  // namespace detail

/// The DDS side of a client: request writer and reply reader, and service availability.
class ClientBase : public detail::Waitable, public std::enable_shared_from_this<ClientBase>
{
public:
  RCLCPP_SMART_PTR_ALIASES_ONLY(ClientBase)

  ClientBase(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & service_name);
  virtual ~ClientBase();

  ClientBase(const ClientBase &) = delete;
  ClientBase & operator=(const ClientBase &) = delete;

  /// The fully qualified name of the service.
  const char * get_service_name() const;

  /// True when a server's request reader and reply writer are both matched with this client.
  bool service_is_ready() const;

  /// Wait until the service is ready; a negative timeout waits forever, zero only checks.
  /**
   * \return false on timeout or when the context is (or gets) shut down.
   */
  template <typename RepT = int64_t, typename RatioT = std::milli>
  bool wait_for_service(
    std::chrono::duration<RepT, RatioT> timeout = std::chrono::duration<RepT, RatioT>(-1))
  {
    return wait_for_service_nanoseconds(
      std::chrono::duration_cast<std::chrono::nanoseconds>(timeout));
  }

  /// Used by executors so that one client is waited on by one wait set at a time.
  bool exchange_in_use_by_wait_set_state(bool in_use_state);

  detail::DdsEntity get_reader() const override { return reply_reader_; }
  std::string describe() const override { return "client of service '" + service_name_ + "'"; }

protected:
  void create_entities(
    const detail::SampleOps & request_type, const detail::SampleOps & response_type,
    const rmw_qos_profile_t & qos_profile);

  bool wait_for_service_nanoseconds(std::chrono::nanoseconds timeout);

  /// The id every request of this client carries and every reply to it echoes.
  uint64_t client_guid() const { return client_guid_; }
  /// Sequence numbers are unique across the process, starting at 1.
  static int64_t next_sequence_number();
  /// Writes a request; throws std::runtime_error when DDS refuses it.
  void write_request(const void * request, int64_t sequence_number);

  /// Takes every available reply, calling `visit` with those addressed to this client.
  void take_replies(
    const std::function<void(const void * sample, int64_t sequence_number)> & visit);
  /// Converts a taken reply sample to a response.
  void from_reply(const void * sample, void * response) const;

private:
  void notify_match();

  std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base_;
  rclcpp::Context::SharedPtr context_;
  std::shared_ptr<detail::DdsContext> dds_;
  std::string service_name_;
  const detail::SampleOps * request_type_ = nullptr;
  const detail::SampleOps * response_type_ = nullptr;
  detail::DdsEntity request_topic_ = 0;
  detail::DdsEntity reply_topic_ = 0;
  detail::DdsEntity request_writer_ = 0;
  detail::DdsEntity reply_reader_ = 0;
  uint64_t client_guid_ = 0;
  std::atomic_bool in_use_by_wait_set_{false};
  std::mutex match_mutex_;
  std::condition_variable match_cv_;
  uint64_t match_events_ = 0;
};

template <typename ServiceT>
class Client : public ClientBase
{
public:
  using Request = typename ServiceT::Request;
  using Response = typename ServiceT::Response;

  using SharedRequest = typename ServiceT::Request::SharedPtr;
  using SharedResponse = typename ServiceT::Response::SharedPtr;

  using Promise = std::promise<SharedResponse>;
  using PromiseWithRequest = std::promise<std::pair<SharedRequest, SharedResponse>>;

  using SharedPromise = std::shared_ptr<Promise>;
  using SharedPromiseWithRequest = std::shared_ptr<PromiseWithRequest>;

  using Future = std::future<SharedResponse>;
  using SharedFuture = std::shared_future<SharedResponse>;
  using SharedFutureWithRequest = std::shared_future<std::pair<SharedRequest, SharedResponse>>;

  using CallbackType = std::function<void(SharedFuture)>;
  using CallbackWithRequestType = std::function<void(SharedFutureWithRequest)>;

  RCLCPP_SMART_PTR_DEFINITIONS(Client)

  struct FutureAndRequestId : detail::FutureAndRequestId<std::future<SharedResponse>>
  {
    using detail::FutureAndRequestId<std::future<SharedResponse>>::FutureAndRequestId;

    [[deprecated("FutureAndRequestId: use .future.share() instead of an implicit conversion")]]
    operator SharedFuture()
    {
      return this->future.share();
    }

    SharedFuture share() noexcept { return this->future.share(); }
  };

  struct SharedFutureAndRequestId : detail::FutureAndRequestId<std::shared_future<SharedResponse>>
  {
    using detail::FutureAndRequestId<std::shared_future<SharedResponse>>::FutureAndRequestId;
  };

  struct SharedFutureWithRequestAndRequestId
  : detail::FutureAndRequestId<std::shared_future<std::pair<SharedRequest, SharedResponse>>>
  {
    using detail::FutureAndRequestId<
      std::shared_future<std::pair<SharedRequest, SharedResponse>>>::FutureAndRequestId;
  };

  Client(
    std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface> node_base,
    const std::string & service_name,
    const rmw_qos_profile_t & qos_profile = rmw_qos_profile_services_default)
  : ClientBase(std::move(node_base), service_name)
  {
    create_entities(
      detail::SampleOpsOf<Request>::get(), detail::SampleOpsOf<Response>::get(), qos_profile);
  }

  /// Send a request; the future is fulfilled by the executor that spins this client's node.
  FutureAndRequestId async_send_request(SharedRequest request)
  {
    Promise promise;
    auto future = promise.get_future();
    const int64_t id = send_request(*request, std::move(promise));
    return FutureAndRequestId(std::move(future), id);
  }

  /// Send a request and call `cb` with the shared future once the response is in.
  template <
    typename CallbackT,
    typename std::enable_if_t<std::is_invocable_v<CallbackT, SharedFuture>> * = nullptr>
  SharedFutureAndRequestId async_send_request(SharedRequest request, CallbackT && cb)
  {
    Promise promise;
    auto shared_future = promise.get_future().share();
    const int64_t id = send_request(
      *request, std::make_tuple(
                  CallbackType{std::forward<CallbackT>(cb)}, shared_future, std::move(promise)));
    return SharedFutureAndRequestId{std::move(shared_future), id};
  }

  /// Send a request and call `cb` with a shared future of the (request, response) pair.
  template <
    typename CallbackT, typename std::enable_if_t<
                          !std::is_invocable_v<CallbackT, SharedFuture> &&
                          std::is_invocable_v<CallbackT, SharedFutureWithRequest>> * = nullptr>
  SharedFutureWithRequestAndRequestId async_send_request(SharedRequest request, CallbackT && cb)
  {
    PromiseWithRequest promise;
    auto shared_future = promise.get_future().share();
    const int64_t id = send_request(
      *request, std::make_tuple(
                  CallbackWithRequestType{std::forward<CallbackT>(cb)}, request, shared_future,
                  std::move(promise)));
    return SharedFutureWithRequestAndRequestId{std::move(shared_future), id};
  }

  /// Forget a request; a response that still arrives for it is dropped.
  bool remove_pending_request(int64_t request_id)
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    return pending_requests_.erase(request_id) != 0u;
  }
  bool remove_pending_request(const FutureAndRequestId & future)
  {
    return remove_pending_request(future.request_id);
  }
  bool remove_pending_request(const SharedFutureAndRequestId & future)
  {
    return remove_pending_request(future.request_id);
  }
  bool remove_pending_request(const SharedFutureWithRequestAndRequestId & future)
  {
    return remove_pending_request(future.request_id);
  }

  /// Forget every pending request; returns how many there were.
  size_t prune_pending_requests()
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    const size_t count = pending_requests_.size();
    pending_requests_.clear();
    return count;
  }

  /// Forget the requests sent before `time_point`; returns how many.
  template <typename AllocatorT = std::allocator<int64_t>>
  size_t prune_requests_older_than(
    std::chrono::time_point<std::chrono::system_clock> time_point,
    std::vector<int64_t, AllocatorT> * pruned_requests = nullptr)
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    size_t count = 0;
    for (auto it = pending_requests_.begin(); it != pending_requests_.end();) {
      if (it->second.first < time_point) {
        if (pruned_requests) {
          pruned_requests->push_back(it->first);
        }
        it = pending_requests_.erase(it);
        ++count;
      } else {
        ++it;
      }
    }
    return count;
  }

  void take_work(std::vector<std::function<void()>> & out) override
  {
    auto self = std::static_pointer_cast<Client<ServiceT>>(shared_from_this());
    take_replies([&](const void * sample, int64_t sequence_number) {
      auto response = std::make_shared<Response>();
      from_reply(sample, response.get());
      out.push_back([self, sequence_number, response]() mutable {
        self->handle_response(sequence_number, std::move(response));
      });
    });
  }

private:
  using CallbackTypeValueVariant = std::tuple<CallbackType, SharedFuture, Promise>;
  using CallbackWithRequestTypeValueVariant =
    std::tuple<CallbackWithRequestType, SharedRequest, SharedFutureWithRequest, PromiseWithRequest>;
  using CallbackInfoVariant =
    std::variant<Promise, CallbackTypeValueVariant, CallbackWithRequestTypeValueVariant>;

  int64_t send_request(const Request & request, CallbackInfoVariant value)
  {
    // Held across the write so a fast reply cannot find its entry missing.
    std::lock_guard<std::mutex> lock(pending_mutex_);
    const int64_t sequence_number = next_sequence_number();
    write_request(&request, sequence_number);
    pending_requests_.try_emplace(
      sequence_number, std::make_pair(std::chrono::system_clock::now(), std::move(value)));
    return sequence_number;
  }

  void handle_response(int64_t sequence_number, SharedResponse response)
  {
    std::optional<CallbackInfoVariant> entry;
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      auto it = pending_requests_.find(sequence_number);
      if (it == pending_requests_.end()) {
        RCUTILS_LOG_DEBUG_NAMED("rclcpp", "Received invalid sequence number. Ignoring...");
        return;
      }
      entry.emplace(std::move(it->second.second));
      pending_requests_.erase(it);
    }
    auto & value = *entry;
    if (std::holds_alternative<Promise>(value)) {
      std::get<Promise>(value).set_value(std::move(response));
    } else if (std::holds_alternative<CallbackTypeValueVariant>(value)) {
      auto & inner = std::get<CallbackTypeValueVariant>(value);
      std::get<Promise>(inner).set_value(std::move(response));
      std::get<CallbackType>(inner)(std::get<SharedFuture>(inner));
    } else {
      auto & inner = std::get<CallbackWithRequestTypeValueVariant>(value);
      std::get<PromiseWithRequest>(inner).set_value(
        std::make_pair(std::get<SharedRequest>(inner), std::move(response)));
      std::get<CallbackWithRequestType>(inner)(std::get<SharedFutureWithRequest>(inner));
    }
  }

  std::mutex pending_mutex_;
  std::unordered_map<
    int64_t, std::pair<std::chrono::time_point<std::chrono::system_clock>, CallbackInfoVariant>>
    pending_requests_;
};

}  // namespace rclcpp

#endif  // RCLCPP__CLIENT_HPP_
