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

// Services: calls across processes, the accepted callback forms, names, and the wire layout
// that real ROS 2 (rmw_cyclonedds) expects.

#include <dds/dds.h>
#include <dds/ddsi/ddsi_serdata.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compat_test_server.hpp"
#include "lifecycle_msgs.h"
#include "rclcpp/rclcpp.hpp"

using namespace std::chrono_literals;
using compat_test::ChangeState;
using compat_test::GetAvailableTransitions;
using compat_test::GetState;

// Exercises services from three sides: against a server obtained from compat_test::start_server,
// between services and clients of one node, and through the DDS entities and raw bytes underneath.
// The fixture gives each test its own node and executor on top of one rclcpp initialisation. Tests
// that make calls create their services and clients first, wait until the clients see their
// service, start Spin(), and then block on futures with a time limit while executor threads do the
// work. The null-callback and name tests never spin, because they only look at exceptions and
// entity settings.
COMPAT_TEST_SERVER_ENTRY()

namespace
{

// Keeps rclcpp initialised for the whole suite but rebuilds the node and executor before each
// test. Creating the executor does not attach the node; that waits for Spin(), so a test can set
// up its services and clients with nothing running callbacks.
class ServiceTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const char * argv[] = {"service_test"};
    rclcpp::init(1, argv);
  }
  static void TearDownTestSuite() { rclcpp::shutdown(); }

  void SetUp() override
  {
    // The name and namespace are part of the expected values in
    // NamesResolveAndMapToRmwCycloneDdsTopics, where "~/private" must become
    // "/ns/service_test/private". Changing either one means changing that table too.
    node_ = std::make_shared<rclcpp::Node>("service_test", "/ns");
    executor_ =
      std::make_shared<rclcpp::executors::MultiThreadedExecutor>(rclcpp::ExecutorOptions(), 4);
  }

  /// Spins node_ until the result goes. Held in a local made after the test's services and
  /// clients, so the executor stops before they are destroyed (real rclcpp may crash otherwise).
  [[nodiscard]] std::unique_ptr<compat_test::Spinner> Spin()
  {
    executor_->add_node(node_);
    return std::make_unique<compat_test::Spinner>(*executor_);
  }

  // Works before Spin(), since waiting for the service here does not rely on the test's executor.
  // A timeout is recorded as a failure but the client is still returned: the fatal ASSERT macros
  // cannot be used in a function that returns a value.
  template <typename ServiceT>
  typename rclcpp::Client<ServiceT>::SharedPtr ready_client(const std::string & name)
  {
    auto client = node_->create_client<ServiceT>(name);
    EXPECT_TRUE(client->wait_for_service(20s)) << name;
    return client;
  }

  rclcpp::Node::SharedPtr node_;
  std::shared_ptr<rclcpp::executors::MultiThreadedExecutor> executor_;
};

TEST_F(ServiceTest, NestedSequencesAndStringsCrossProcessesIntact)
{
  auto server = compat_test::start_server("all");
  auto client = ready_client<GetAvailableTransitions>("/compat/transitions");
  const auto spinning = Spin();
  auto future = client->async_send_request(std::make_shared<GetAvailableTransitions::Request>());
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  // Compares the whole sequence at once, so a missing, reordered or altered transition fails the
  // test.
  EXPECT_EQ(future.get()->available_transitions, compat_test::fixed_transitions());
}

// Checks that replies are matched by request id and not by arrival order. With six requests,
// reversal pairs id with 7 - id, which always has the other parity: if request 1 received the
// answer meant for 6, it would see false where true is expected.
TEST_F(ServiceTest, DeferredRepliesInReverseOrderReachTheirOwnRequests)
{
  constexpr int kRequests = 6;
  // The batch size handed to the server is the number of requests sent below, so the two must stay
  // equal.
  auto server = compat_test::start_server("all", {{"COMPAT_BATCH", std::to_string(kRequests)}});
  auto client = ready_client<ChangeState>("/compat/reverse");
  const auto spinning = Spin();
  // Keeps the futures in send order, so request id sits at index id - 1. Every request goes out
  // before the first wait; waiting inside the sending loop would leave only one request
  // outstanding at a time.
  std::vector<rclcpp::Client<ChangeState>::FutureAndRequestId> futures;
  for (int id = 1; id <= kRequests; ++id) {
    auto request = std::make_shared<ChangeState::Request>();
    request->transition.id = static_cast<uint8_t>(id);
    futures.push_back(client->async_send_request(request));
  }
  for (int id = 1; id <= kRequests; ++id) {
    auto & future = futures[static_cast<size_t>(id - 1)];
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << "request " << id;
    EXPECT_EQ(future.get()->success, id % 2 == 1) << "request " << id;
  }
  // Sequence numbers are distinct and increasing.
  for (size_t i = 1; i < futures.size(); ++i) {
    EXPECT_GT(futures[i].request_id, futures[i - 1].request_id);
  }
}

// Registers one service per callback signature, each answering with its own label, so a reply also
// shows which callback produced it. Two forms return without a response and send it later through
// send_response.
TEST_F(ServiceTest, EveryAcceptedCallbackFormAnswers)
{
  using Req = std::shared_ptr<GetState::Request>;
  using Res = std::shared_ptr<GetState::Response>;
  using Header = std::shared_ptr<rmw_request_id_t>;
  // The deferred forms answer from another thread, later, as a user would.
  std::mutex threads_mutex;
  std::vector<std::thread> answering;
  // Runs on an executor thread when a deferred callback fires, while the vector belongs to the
  // test thread, hence the mutex. The answer is copied into the new thread because the callback
  // has returned by the time the 20 ms sleep ends.
  auto later = [&threads_mutex, &answering](std::function<void()> answer) {
    std::lock_guard<std::mutex> lock(threads_mutex);
    answering.emplace_back([answer]() {
      std::this_thread::sleep_for(20ms);
      answer();
    });
  };
  std::shared_ptr<rclcpp::Service<GetState>> deferred_service;
  std::vector<std::shared_ptr<rclcpp::ServiceBase>> services{
    node_->create_service<GetState>(
      "form_plain", [](Req, Res response) { response->current_state.label = "plain"; }),
    node_->create_service<GetState>(
      "form_header",
      [](Header header, Req, Res response) {
        response->current_state.label = "header";
        response->current_state.id = static_cast<uint8_t>(header->sequence_number > 0);
      }),
    node_->create_service<GetState>(
      "form_deferred",
      [&deferred_service, later](Header header, Req) {
        // The header is captured by value, which keeps the request's identity alive after the
        // callback returns. The service is captured by reference because deferred_service is still
        // null while this list is being built.
        later([&deferred_service, header]() {
          GetState::Response response;
          response.current_state.label = "deferred";
          deferred_service->send_response(*header, response);
        });
      }),
    node_->create_service<GetState>(
      "form_deferred_handle",
      [later](std::shared_ptr<rclcpp::Service<GetState>> service, Header header, Req) {
        later([service, header]() {
          GetState::Response response;
          response.current_state.label = "deferred_handle";
          service->send_response(*header, response);
        });
      }),
  };
  // Index 2 is form_deferred, so the order of the list above matters. The assignment must come
  // before Spin(), or a callback could use a null pointer.
  deferred_service = std::static_pointer_cast<rclcpp::Service<GetState>>(services[2]);
  // A member function bound with placeholders, taking const references, as nodes register them.
  struct Handler
  {
    void on_request(
      const std::shared_ptr<rmw_request_id_s> &, const std::shared_ptr<GetState::Request> &,
      const std::shared_ptr<GetState::Response> & response)
    {
      response->current_state.label = "bound";
    }
  } handler;
  // The bound callback holds a bare pointer to the local handler. That holds up because spinning
  // is declared later and is therefore destroyed first, ending callbacks before handler goes away.
  services.push_back(node_->create_service<GetState>(
    "form_bound", std::bind(
                    &Handler::on_request, &handler, std::placeholders::_1, std::placeholders::_2,
                    std::placeholders::_3)));

  const std::vector<std::pair<std::string, std::string>> cases{
    {"form_plain", "plain"},
    {"form_header", "header"},
    {"form_deferred", "deferred"},
    {"form_deferred_handle", "deferred_handle"},
    {"form_bound", "bound"}};
  std::vector<rclcpp::Client<GetState>::SharedPtr> clients;
  for (const auto & c : cases) {
    clients.push_back(ready_client<GetState>(c.first));
  }
  const auto spinning = Spin();
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto & c = cases[i];
    auto future = clients[i]->async_send_request(std::make_shared<GetState::Request>());
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << c.first;
    EXPECT_EQ(future.get()->current_state.label, c.second) << c.first;
  }
  // Holding the lock while joining cannot deadlock, because the answering threads never take this
  // mutex; only the callbacks that start them do. Each thread must be joined before the vector is
  // destroyed, since destroying a joinable std::thread terminates the program.
  std::lock_guard<std::mutex> lock(threads_mutex);
  for (auto & thread : answering) {
    thread.join();
  }
}

// Covers a typed null function pointer, an empty std::function and a literal nullptr. Each has to
// throw std::invalid_argument during create_service, with exactly the expected text.
TEST_F(ServiceTest, NullCallbackIsRejectedWithRclcppText)
{
  const std::string expected = "AnyServiceCallback::set(): callback cannot be nullptr";
  void (*null_function)(std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response>) =
    nullptr;
  std::function<void(std::shared_ptr<rmw_request_id_t>, std::shared_ptr<GetState::Request>)>
    empty_function;
  const std::vector<std::function<void()>> attempts{
    [&]() { node_->create_service<GetState>("null_a", null_function); },
    [&]() { node_->create_service<GetState>("null_b", empty_function); },
    [&]() { node_->create_service<GetState>("null_c", nullptr); },
  };
  for (size_t i = 0; i < attempts.size(); ++i) {
    try {
      attempts[i]();
      ADD_FAILURE() << "attempt " << i << " did not throw";
    } catch (const std::invalid_argument & e) {
      EXPECT_EQ(std::string(e.what()), expected) << "attempt " << i;
    }
  }
}

// Checks three name forms, then the topics built from them: "relative" resolves to "/ns/relative",
// and the request topic is "rq" + that + "Request", the reply topic "rr" + that + "Reply". The
// service is inspected through its request reader, the client through its reply reader.
TEST_F(ServiceTest, NamesResolveAndMapToRmwCycloneDdsTopics)
{
  auto noop = [](std::shared_ptr<GetState::Request>, std::shared_ptr<GetState::Response>) {};
  struct Case
  {
    std::string given;
    std::string resolved;
    std::string request_topic;
    std::string reply_topic;
  };
  const std::vector<Case> cases{
    {"relative", "/ns/relative", "rq/ns/relativeRequest", "rr/ns/relativeReply"},
    {"~/private", "/ns/service_test/private", "rq/ns/service_test/privateRequest",
     "rr/ns/service_test/privateReply"},
    {"/absolute/x", "/absolute/x", "rq/absolute/xRequest", "rr/absolute/xReply"},
  };
  // Matches sixteen bytes in hex separated by dots and closed by a semicolon. The first byte
  // always takes two characters and may be padded with a space, as in "serviceid= 1.", while the
  // other fifteen take one or two digits without padding.
  const std::regex service_id(R"(^serviceid=[ 0-9a-f][0-9a-f](\.[0-9a-f]{1,2}){15};$)");
  for (const auto & c : cases) {
    auto service = node_->create_service<GetState>(c.given, noop);
    EXPECT_EQ(std::string(service->get_service_name()), c.resolved);
    const dds_entity_t reader = service->get_reader();
    char name[256];
    ASSERT_GT(dds_get_name(dds_get_topic(reader), name, sizeof(name)), 0);
    EXPECT_EQ(std::string(name), c.request_topic);
    ASSERT_GT(dds_get_type_name(dds_get_topic(reader), name, sizeof(name)), 0);
    EXPECT_EQ(std::string(name), "lifecycle_msgs::srv::dds_::GetState_Request_");

    dds_qos_t * qos = dds_create_qos();
    ASSERT_EQ(dds_get_qos(reader, qos), DDS_RETCODE_OK);
    void * data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(dds_qget_userdata(qos, &data, &size));
    // The user data comes with a length and no promise of a terminating NUL, so the string is
    // built from both. The copy is made before dds_free releases the buffer, which the caller
    // owns.
    const std::string user_data(static_cast<char *>(data), size);
    dds_free(data);
    dds_reliability_kind_t reliability;
    dds_duration_t blocking;
    ASSERT_TRUE(dds_qget_reliability(qos, &reliability, &blocking));
    dds_durability_kind_t durability;
    ASSERT_TRUE(dds_qget_durability(qos, &durability));
    dds_history_kind_t history;
    int32_t depth;
    ASSERT_TRUE(dds_qget_history(qos, &history, &depth));
    dds_delete_qos(qos);
    EXPECT_TRUE(std::regex_match(user_data, service_id)) << user_data;
    EXPECT_EQ(reliability, DDS_RELIABILITY_RELIABLE);
    EXPECT_EQ(durability, DDS_DURABILITY_VOLATILE);
    EXPECT_EQ(history, DDS_HISTORY_KEEP_LAST);
    EXPECT_EQ(depth, 10);

    auto client = node_->create_client<GetState>(c.given);
    EXPECT_EQ(std::string(client->get_service_name()), c.resolved);
    ASSERT_GT(dds_get_name(dds_get_topic(client->get_reader()), name, sizeof(name)), 0);
    EXPECT_EQ(std::string(name), c.reply_topic);
  }
}

// The bytes a raw DDS reader sees, as real ROS 2 would: XCDR1 little-endian encapsulation (its
// option bits may only count the trailing padding), the 16-byte request header, then the
// message body aligned after it.
std::vector<uint8_t> take_bytes(dds_entity_t reader)
{
  // Polls up to 500 times with 10 ms pauses, about five seconds in all, since a sample may reach
  // the tap after the client already has its answer. On timeout the result is empty, which callers
  // must check before indexing.
  for (int attempt = 0; attempt < 500; ++attempt) {
    struct ddsi_serdata * serdata = nullptr;
    dds_sample_info_t info;
    if (dds_takecdr(reader, &serdata, 1, &info, DDS_ANY_STATE) == 1) {
      // The size includes the 4-byte encapsulation header, so offsets in the result start there.
      // The taken serdata carries a reference that has to be released once the bytes are copied.
      std::vector<uint8_t> bytes(ddsi_serdata_size(serdata));
      ddsi_serdata_to_ser(serdata, 0, bytes.size(), bytes.data());
      ddsi_serdata_unref(serdata);
      return bytes;
    }
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

// Uses memcpy because the offsets need not suit T's alignment, such as a 64-bit value at offset 4.
// There is no byte swap, so the host must be little-endian, and no bounds check, so the caller
// must verify the size first.
template <typename T>
T read_le(const std::vector<uint8_t> & bytes, size_t offset)
{
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Taps both topics with plain DDS readers while an ordinary call runs, then compares the captured
// bytes with the layout and with the id the client reported.
TEST_F(ServiceTest, RequestAndReplyBytesFollowRmwCycloneDds)
{
  auto service = node_->create_service<ChangeState>(
    "/wire/change_state",
    [](std::shared_ptr<ChangeState::Request>, std::shared_ptr<ChangeState::Response> response) {
      response->success = true;
    });
  const dds_entity_t participant =
    node_->get_node_base_interface()->get_context()->get_dds()->participant();
  dds_qos_t * qos = dds_create_qos();
  // DDS readers are best-effort by default; asking for reliable delivery keeps the taps from
  // silently missing the single sample each one waits for.
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_INFINITY);
  const dds_entity_t request_topic = dds_create_topic(
    participant, &lifecycle_msgs_srv_dds__ChangeState_Request__desc, "rq/wire/change_stateRequest",
    NULL, NULL);
  const dds_entity_t reply_topic = dds_create_topic(
    participant, &lifecycle_msgs_srv_dds__ChangeState_Response__desc, "rr/wire/change_stateReply",
    NULL, NULL);
  // The taps must exist before the request is sent: they use the default volatile durability, so
  // they would not be given samples written earlier.
  const dds_entity_t request_tap = dds_create_reader(participant, request_topic, qos, NULL);
  const dds_entity_t reply_tap = dds_create_reader(participant, reply_topic, qos, NULL);
  dds_delete_qos(qos);
  ASSERT_GT(request_tap, 0);
  ASSERT_GT(reply_tap, 0);

  auto client = ready_client<ChangeState>("/wire/change_state");
  const auto spinning = Spin();
  auto request = std::make_shared<ChangeState::Request>();
  request->transition.id = 3;
  request->transition.label = "activate";
  auto future = client->async_send_request(request);
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(future.get()->success);

  const auto req = take_bytes(request_tap);
  // Encapsulation 4, header 16, id padded to 4, string length 4 and nine characters make 37 bytes.
  // The check is a minimum because trailing padding may follow, here up to 40.
  ASSERT_GE(req.size(), 4u + 16u + 4u + 4u + 9u);
  EXPECT_EQ(req[0], 0);
  EXPECT_EQ(req[1], 1);
  EXPECT_EQ(req[2], 0);
  EXPECT_EQ(req[3] & ~3, 0);
  // The 16-byte header is split in two: a client id at offset 4 and the sequence number at offset
  // 12. The client id is only known to be non-zero, so it is kept for comparison with the reply.
  const auto guid = read_le<uint64_t>(req, 4);
  EXPECT_NE(guid, 0u);
  EXPECT_EQ(read_le<int64_t>(req, 12), future.request_id);
  EXPECT_EQ(req[4 + 16], 3);                      // transition.id
  // The one-byte id ends at body offset 17, and the 32-bit length is aligned up to 20. Alignment
  // counts from the end of the encapsulation, hence the separate 4 in the offsets.
  EXPECT_EQ(read_le<uint32_t>(req, 4 + 20), 9u);  // "activate" + NUL, aligned to 4
  // Both strings get an explicit length of 9, so the terminating NUL is compared as well; building
  // from the literal alone would stop before it.
  EXPECT_EQ(
    std::string(reinterpret_cast<const char *>(&req[4 + 24]), 9), std::string("activate\0", 9));

  const auto rep = take_bytes(reply_tap);
  ASSERT_GE(rep.size(), 4u + 16u + 1u);
  EXPECT_EQ(rep[0], 0);
  EXPECT_EQ(rep[1], 1);
  EXPECT_EQ(rep[2], 0);
  EXPECT_EQ(rep[3] & ~3, 0);
  // The reply has to repeat the request's client id and sequence number, the pair that ties an
  // answer to its call.
  EXPECT_EQ(read_le<uint64_t>(rep, 4), guid);  // echoed client id
  EXPECT_EQ(read_le<int64_t>(rep, 12), future.request_id);
  EXPECT_EQ(rep[4 + 16], 1);  // success
  dds_delete(request_tap);
  dds_delete(reply_tap);
}

}  // namespace
