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

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sleep_manager/security_check.hpp"

namespace
{

using sleep_manage::CliProbeSecurityProblem;

// rcl's own reading of the two variables decides which environments leave a probe that lacks its
// enclave unsecured (and so blind) instead of failing.
TEST(SecurityCheck, OnlyEnforceMakesABlindProbeFailLoudly)
{
  struct Case
  {
    std::map<std::string, std::string> env;
    const char * problem;  // a part of the answer; "" for none
  };
  const std::vector<Case> cases = {
    {{}, ""},
    {{{"ROS_SECURITY_ENABLE", "false"}, {"ROS_SECURITY_STRATEGY", "Permissive"}}, ""},
    // rcl compares exactly: "True" leaves security off, so no probe is secured either.
    {{{"ROS_SECURITY_ENABLE", "True"}}, ""},
    {{{"ROS_SECURITY_ENABLE", "true"}, {"ROS_SECURITY_STRATEGY", "Enforce"}}, ""},
    {{{"ROS_SECURITY_ENABLE", "true"}}, "ROS_SECURITY_STRATEGY is not set"},
    {{{"ROS_SECURITY_ENABLE", "true"}, {"ROS_SECURITY_STRATEGY", "Permissive"}},
     "ROS_SECURITY_STRATEGY is \"Permissive\""},
    {{{"ROS_SECURITY_ENABLE", "true"}, {"ROS_SECURITY_STRATEGY", "enforce"}},
     "ROS_SECURITY_STRATEGY is \"enforce\""},
  };
  for (const auto & c : cases) {
    const auto lookup = [&c](const char * name) -> const char * {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    const std::string problem = CliProbeSecurityProblem(lookup);
    std::string env;
    for (const auto & kv : c.env) {
      env += kv.first + "=" + kv.second + " ";
    }
    SCOPED_TRACE(env);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      EXPECT_NE(problem.find("set ROS_SECURITY_STRATEGY=Enforce"), std::string::npos) << problem;
    }
  }
}

}  // namespace
