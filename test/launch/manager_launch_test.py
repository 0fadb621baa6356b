# Copyright 2026 The sleep_manager Authors
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

"""sleep_manager.launch.py with its example parameters: the plans, then the first wake-up."""

import unittest

import launch
import launch_clients
from launch_clients import CONFIGURED, SLEEP_STAGES, WAKE_STAGES
import launch_testing
import launch_testing.actions
import launch_testing.asserts
import pytest


@pytest.mark.launch_test
def generate_test_description():
    launch_file = launch_clients.package_launch_file('sleep_manager.launch.py')
    return launch.LaunchDescription([
        *launch_clients.clients_then(launch_file),
        launch_testing.actions.ReadyToTest(),
    ])


class TestManagerLaunch(launch_clients.ClientsTestCase):

    def test_plans_then_the_first_tick_wakes_every_client(self, proc_output):
        proc_output.assertWaitFor(CONFIGURED, timeout=120)
        for line in (WAKE_STAGES, SLEEP_STAGES):
            proc_output.assertWaitFor(line, timeout=10)
        # Nothing is woken before the first re-sync tick, one resync_time (5 s) after start-up;
        # that tick wakes everyone.
        self.assert_state('/sleep_manager', 'wake [3]')
        self.assert_clients_in('active [3]')


@launch_testing.post_shutdown_test()
class TestManagerLaunchEnd(unittest.TestCase):

    def test_every_process_exits_cleanly(self, proc_info):
        launch_testing.asserts.assertExitCodes(proc_info)
