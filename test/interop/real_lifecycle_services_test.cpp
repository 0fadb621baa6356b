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

// Real Humble tools read the stand-in manager's whole machine and ask it by label.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "manager_machine.hpp"
#include "process_graph.hpp"
#include "real_humble.hpp"

namespace
{

using namespace std::chrono_literals;
using interop::Describe;
using interop::HasLines;
using interop::Interop;
using interop::RealRos2;
using interop::RealWaitListed;
using test_support::CommandResult;
using test_support::GraphPlan;
using test_support::Stream;

TEST_F(Interop, RealToolsReadTheWholeMachineAndAskByLabel)
{
  test_support::ProcessGraph graph;
  ASSERT_TRUE(graph.Start(GraphPlan().Timing(300, 2).ReadyAt("sleep stages: none")));
  auto & manager = graph.manager();
  ASSERT_TRUE(RealWaitListed({"lifecycle", "nodes"}, {"/sleep_manager"}));

  const CommandResult all = RealRos2({"lifecycle", "list", "/sleep_manager", "-a"});
  EXPECT_EQ(all.exit_code, 0) << Describe(all);
  EXPECT_EQ(test_support::TransitionLines(all.out), test_support::kManagerGraph) << Describe(all);

  const CommandResult states = RealRos2(
    {"service", "call", "/sleep_manager/get_available_states",
     "lifecycle_msgs/srv/GetAvailableStates"});
  EXPECT_TRUE(HasLines(
    states.out, {"lifecycle_msgs.srv.GetAvailableStates_Response(available_states=["
                 "lifecycle_msgs.msg.State(id=1, label='unsync'), "
                 "lifecycle_msgs.msg.State(id=0, label='sync_failed'), "
                 "lifecycle_msgs.msg.State(id=3, label='wake'), "
                 "lifecycle_msgs.msg.State(id=2, label='sleep')])"}))
    << Describe(states);

  struct ByLabel
  {
    const char * fields;
    const char * answer;
    const char * manager_line;
  };
  const std::vector<ByLabel> requests = {
    {"{transition: {label: sleep}}", "lifecycle_msgs.srv.ChangeState_Response(success=True)",
     "change state request arrived, target_transition: 4"},
    {"{transition: {label: nap}}", "lifecycle_msgs.srv.ChangeState_Response(success=False)",
     "ErrorCode: 102600001, unknown target transition label: \"nap\", should be awake: 3 or "
     "sleep: 4"},
  };
  for (const auto & request : requests) {
    SCOPED_TRACE(request.fields);
    const CommandResult call = RealRos2(
      {"service", "call", "/sleep_manager/change_state", "lifecycle_msgs/srv/ChangeState",
       request.fields});
    EXPECT_TRUE(HasLines(call.out, {request.answer})) << Describe(call);
    EXPECT_TRUE(manager.wait_for_line(Stream::err, request.manager_line, 10s))
      << manager.stderr_text();
  }
  EXPECT_EQ(interop::RealLifecycleGet("/sleep_manager"), "sleep [2]");
}

}  // namespace
