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

"""The composed bring-up: one container with the demo clients and the manager, which wakes them."""

import unittest

import launch
from launch.actions import IncludeLaunchDescription
from launch.launch_description_sources import PythonLaunchDescriptionSource
import launch_clients
from launch_clients import CLIENTS, ros2, WAKE_STAGES
import launch_testing
import launch_testing.actions
import launch_testing.asserts
import pytest

CONTAINER = 'composed_test_container'
READY = ('ready: serving sleep_manager/get_state, sleep_manager/change_state and '
         'sleep_manager/get_available_transitions')


@pytest.mark.launch_test
def generate_test_description():
    return launch.LaunchDescription([
        IncludeLaunchDescription(
            PythonLaunchDescriptionSource(
                launch_clients.package_launch_file('sleep_manager_composed.launch.py')),
            launch_arguments={'container_name': CONTAINER}.items()),
        launch_testing.actions.ReadyToTest(),
    ])


class TestComposedBringUp(launch_clients.ClientsTestCase):

    def test_manager_starts_and_its_first_tick_wakes_the_clients(self, proc_output):
        proc_output.assertWaitFor(READY, timeout=120)
        proc_output.assertWaitFor(WAKE_STAGES, timeout=10)
        # The example parameters' first re-sync tick, 5 s after the start-up, wakes everyone.
        self.assert_state('/sleep_manager', 'wake [3]')
        self.assert_clients_in('active [3]')
        listed = ros2('component', 'list', '/' + CONTAINER)
        self.assertEqual(
            [line.split()[-1] for line in listed.stdout.splitlines()],
            ['/' + client for client in CLIENTS] + ['/sleep_manager'], listed.stderr)

    def test_sleep_goes_in_reverse_stage_order(self, proc_output):
        proc_output.assertWaitFor(READY, timeout=120)
        self.assert_state('/sleep_manager', 'wake [3]')
        answer = ros2('lifecycle', 'set', '/sleep_manager', 'sleep')
        self.assertEqual(answer.stdout, 'Transitioning successful\n', answer.stderr)
        self.assert_clients_in('inactive [2]')


@launch_testing.post_shutdown_test()
class TestContainerEnd(unittest.TestCase):

    def test_container_exits_cleanly(self, proc_info):
        launch_testing.asserts.assertExitCodes(proc_info)
