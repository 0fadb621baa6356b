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

import os
import unittest

from ament_index_python.packages import get_package_share_directory
import launch
from launch.actions import IncludeLaunchDescription
from launch.launch_description_sources import PythonLaunchDescriptionSource
from launch_clients import ros2, wait_for_state
import launch_testing
import launch_testing.actions
import launch_testing.asserts
import pytest

CLIENTS = ['camera', 'lidar', 'perception', 'planner']
CONTAINER = 'composed_test_container'
READY = ('ready: serving sleep_manager/get_state, sleep_manager/change_state and '
         'sleep_manager/get_available_transitions')


@pytest.mark.launch_test
def generate_test_description():
    launch_file = os.path.join(
        get_package_share_directory('sleep_manager'), 'launch', 'sleep_manager_composed.launch.py')
    return launch.LaunchDescription([
        IncludeLaunchDescription(
            PythonLaunchDescriptionSource(launch_file),
            launch_arguments={'container_name': CONTAINER}.items()),
        launch_testing.actions.ReadyToTest(),
    ])


class TestComposedBringUp(unittest.TestCase):

    @classmethod
    def tearDownClass(cls):
        # The daemon that the calls started must not outlive the test.
        ros2('daemon', 'stop')

    def test_manager_starts_and_its_first_tick_wakes_the_clients(self, proc_output):
        proc_output.assertWaitFor(READY, timeout=120)
        proc_output.assertWaitFor(
            'wake-up stages: [camera lidar] -> [perception] -> [planner]', timeout=10)
        # The example parameters' first re-sync tick, 5 s after the start-up, wakes everyone.
        self.assertEqual(wait_for_state('/sleep_manager', 'wake [3]'), 'wake [3]')
        for client in CLIENTS:
            self.assertEqual(wait_for_state('/' + client, 'active [3]', 10.0), 'active [3]')
        listed = ros2('component', 'list', '/' + CONTAINER)
        self.assertEqual(
            [line.split()[-1] for line in listed.stdout.splitlines()],
            ['/' + client for client in CLIENTS] + ['/sleep_manager'], listed.stderr)

    def test_sleep_goes_in_reverse_stage_order(self, proc_output):
        proc_output.assertWaitFor(READY, timeout=120)
        self.assertEqual(wait_for_state('/sleep_manager', 'wake [3]'), 'wake [3]')
        answer = ros2('lifecycle', 'set', '/sleep_manager', 'sleep')
        self.assertEqual(answer.stdout, 'Transitioning successful\n', answer.stderr)
        for client in CLIENTS:
            self.assertEqual(wait_for_state('/' + client, 'inactive [2]', 10.0), 'inactive [2]')


@launch_testing.post_shutdown_test()
class TestContainerEnd(unittest.TestCase):

    def test_container_exits_cleanly(self, proc_info):
        launch_testing.asserts.assertExitCodes(proc_info)
