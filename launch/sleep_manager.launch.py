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

"""Start sleep_manager with a parameter file (real ROS 2 Humble)."""

import os

from ament_index_python.packages import get_package_share_directory
from launch import LaunchDescription
from launch.actions import DeclareLaunchArgument
from launch.substitutions import LaunchConfiguration
from launch_ros.actions import Node


def generate_launch_description():
    default_params = os.path.join(
        get_package_share_directory('sleep_manager'), 'config', 'sleep_manager.yaml')
    params_file = LaunchConfiguration('params_file')
    log_level = LaunchConfiguration('log_level')
    return LaunchDescription([
        DeclareLaunchArgument(
            'params_file', default_value=default_params,
            description='Parameter file for sleep_manager (client_nodes, constraints, timing)'),
        DeclareLaunchArgument(
            'log_level', default_value='info', description='Logging level of sleep_manager'),
        Node(
            package='sleep_manager',
            executable='sleep_manager',
            name='sleep_manager',
            output='screen',
            parameters=[params_file],
            arguments=['--ros-args', '--log-level', log_level],
        ),
    ])
