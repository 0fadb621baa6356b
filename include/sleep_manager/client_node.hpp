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

#ifndef SLEEP_MANAGER__CLIENT_NODE_HPP_
#define SLEEP_MANAGER__CLIENT_NODE_HPP_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sleep_manager/sleep_client.hpp"

namespace sleep_manage
{

/// One registered client: its place in the constraint graph and its proxy.
struct ClientNode
{
  /** @brief A record without relations; `index` is the registration position. */
  ClientNode(int index, const std::string & name, std::shared_ptr<SleepClient> client)
  : index(index), name(name), client(std::move(client))
  {
  }

  int index;
  std::string name;
  /// Clients whose constraint list names this one (they wake after it, sleep before it).
  std::vector<int> dependents;
  /// Clients named in this one's constraint list (they wake before it, sleep after it).
  std::vector<int> prerequisites;
  std::shared_ptr<SleepClient> client;
};

}  // namespace sleep_manage

#endif  // SLEEP_MANAGER__CLIENT_NODE_HPP_
