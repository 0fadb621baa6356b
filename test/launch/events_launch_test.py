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

"""sleep_manager_events.launch.py: launch wakes the manager, and its handler sees it awake."""

import logging
import threading
import unittest

import launch
from launch.actions import OpaqueFunction
import launch_clients
from launch_clients import CONFIGURED, WAKE_STAGES
import launch_testing
import launch_testing.actions
import launch_testing.asserts
import pytest

AWAKE = 'sleep_manager reports the robot awake'


class _LogWatch(logging.Handler):
    """Notes whether launch logged AWAKE, the message of the launch file's LogInfo."""

    def __init__(self):
        super().__init__()
        self.seen = threading.Event()

    def emit(self, record):
        if record.getMessage() == AWAKE:
            self.seen.set()


WATCH = _LogWatch()


def _watch_user_log(context):
    # LogInfo writes to this logger; launch drops the handlers of its loggers when it starts, so
    # the watch is attached from inside the launch.
    launch.logging.get_logger('launch.user').addHandler(WATCH)


@pytest.mark.launch_test
def generate_test_description():
    launch_file = launch_clients.package_launch_file('sleep_manager_events.launch.py')
    return launch.LaunchDescription([
        OpaqueFunction(function=_watch_user_log),
        *launch_clients.clients_then(launch_file),
        launch_testing.actions.ReadyToTest(),
    ])


class TestEventsLaunch(launch_clients.ClientsTestCase):

    def test_wake_transition_wakes_the_clients_and_fires_the_handler(self, proc_output):
        proc_output.assertWaitFor(CONFIGURED, timeout=120)
        proc_output.assertWaitFor(WAKE_STAGES, timeout=10)
        self.assertTrue(WATCH.seen.wait(timeout=60), f'launch never logged "{AWAKE}"')
        self.assert_state('/sleep_manager', 'wake [3]', 10.0)
        self.assert_clients_in('active [3]')


@launch_testing.post_shutdown_test()
class TestEventsLaunchEnd(unittest.TestCase):

    def test_every_process_exits_cleanly(self, proc_info):
        launch_testing.asserts.assertExitCodes(proc_info)
