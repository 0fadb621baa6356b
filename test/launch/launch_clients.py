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

"""The pieces the launch tests share: demo clients, the `ros2` tool, waits with a deadline."""

import os
import subprocess
import time
import unittest

from ament_index_python.packages import get_package_share_directory
from launch.actions import ExecuteProcess, IncludeLaunchDescription, RegisterEventHandler
from launch.event_handlers import OnProcessExit
from launch.launch_description_sources import PythonLaunchDescriptionSource
from launch_ros.actions import Node

# The clients of config/sleep_manager.yaml, the launch files' default parameters.
CLIENTS = ['camera', 'lidar', 'perception', 'planner']
# The manager's last start-up line before its plans.
CONFIGURED = 'params configue done'
WAKE_STAGES = 'wake-up stages: [camera lidar] -> [perception] -> [planner]'
SLEEP_STAGES = 'sleep stages: [planner] -> [perception] -> [camera lidar]'


def ros2(*args):
    return subprocess.run(
        ['ros2', *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def wait_for_state(node, expected, timeout=60.0):
    """Return the last `ros2 lifecycle get` answer, once it is `expected` or the time is up."""
    until = time.monotonic() + timeout
    while True:
        answer = ros2('lifecycle', 'get', node).stdout.strip()
        if answer == expected or time.monotonic() > until:
            return answer
        time.sleep(0.5)


def package_launch_file(name):
    return os.path.join(get_package_share_directory('sleep_manager'), 'launch', name)


class ClientsTestCase(unittest.TestCase):
    """The launch tests' checks of lifecycle states; no tests of its own."""

    @classmethod
    def tearDownClass(cls):
        # The daemon that the calls started must not outlive the test.
        ros2('daemon', 'stop')

    def assert_state(self, node, expected, timeout=60.0):
        self.assertEqual(wait_for_state(node, expected, timeout), expected)

    def assert_clients_in(self, expected, timeout=10.0):
        for client in CLIENTS:
            self.assert_state('/' + client, expected, timeout)


def clients_then(launch_file, timeout=90):
    """
    Start the demo clients, then `launch_file` once `ros2 node list` shows all of them.

    The manager manages only the clients it finds when it starts, so it must not start earlier.
    """
    nodes = [Node(package='sleep_manager', executable='demo_lifecycle_node', name=client,
                  output='screen') for client in CLIENTS]
    expected = ' '.join('-e /' + client for client in CLIENTS)
    wait = ExecuteProcess(
        cmd=['bash', '-c',
             f'until [ "$(ros2 node list 2>/dev/null | grep -c -x {expected})" -eq '
             f'{len(CLIENTS)} ]; do [ $SECONDS -lt {timeout} ] || exit 1; sleep 0.3; done'],
        name='wait_for_clients', output='screen')
    start = RegisterEventHandler(OnProcessExit(
        target_action=wait,
        on_exit=[IncludeLaunchDescription(PythonLaunchDescriptionSource(launch_file))]))
    return [*nodes, wait, start]
