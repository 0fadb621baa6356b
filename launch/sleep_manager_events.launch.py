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

"""
Start sleep_manager as a lifecycle node, wake the robot once it is up, react when it is awake.

launch_ros drives the manager like any lifecycle node: ChangeState(3) calls its change_state
service (waiting until the manager offers it), and OnStateTransition watches its
transition_event topic.
"""

import os

from ament_index_python.packages import get_package_share_directory
from launch import LaunchDescription
from launch.actions import DeclareLaunchArgument, EmitEvent, LogInfo, RegisterEventHandler
from launch.events import matches_action
from launch.substitutions import LaunchConfiguration
from launch_ros.actions import LifecycleNode
from launch_ros.event_handlers import OnStateTransition
from launch_ros.events.lifecycle import ChangeState


def generate_launch_description():
    default_params = os.path.join(
        get_package_share_directory('sleep_manager'), 'config', 'sleep_manager.yaml')
    manager = LifecycleNode(
        package='sleep_manager',
        executable='sleep_manager',
        name='sleep_manager',
        namespace='',
        output='screen',
        parameters=[LaunchConfiguration('params_file')],
        arguments=['--ros-args', '--log-level', LaunchConfiguration('log_level')],
    )
    return LaunchDescription([
        DeclareLaunchArgument(
            'params_file', default_value=default_params,
            description='Parameter file for sleep_manager (client_nodes, constraints, timing)'),
        DeclareLaunchArgument(
            'log_level', default_value='info', description='Logging level of sleep_manager'),
        RegisterEventHandler(OnStateTransition(
            target_lifecycle_node=manager, goal_state='wake',
            entities=[LogInfo(msg='sleep_manager reports the robot awake')])),
        manager,
        # Transition 3 of the manager ("awake") wakes every client, stage by stage.
        EmitEvent(event=ChangeState(
            lifecycle_node_matcher=matches_action(manager), transition_id=3)),
    ])
