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

#ifndef SUPPORT__INBOX_HPP_
#define SUPPORT__INBOX_HPP_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace test_support
{

/// Messages a subscription callback received, waited for with a deadline from the test thread.
template <typename MessageT>
class Inbox
{
public:
  void put(const MessageT & message)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
    cv_.notify_all();
  }

  /// True once at least `count` messages have arrived.
  bool wait_for(size_t count, std::chrono::milliseconds timeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
  }

  /// True once a message at or after position `from` satisfies `wanted`; copies it to `found`.
  bool wait_for(
    const std::function<bool(const MessageT &)> & wanted, std::chrono::milliseconds timeout,
    MessageT * found = nullptr, size_t from = 0)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      for (size_t i = from; i < messages_.size(); ++i) {
        if (wanted(messages_[i])) {
          if (found != nullptr) {
            *found = messages_[i];
          }
          return true;
        }
      }
      return false;
    });
  }

  MessageT at(size_t i)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.at(i);
  }

  std::vector<MessageT> all()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  size_t size()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<MessageT> messages_;
};

}  // namespace test_support

#endif  // SUPPORT__INBOX_HPP_
