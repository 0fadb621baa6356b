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
Start one container with the demo clients and sleep_manager composed in it (real ROS 2).

The clients are loaded first, one after another, and the manager last, so that its presence
probe finds them. The manager needs a multi-threaded container: it refuses to start in a
single-threaded one.
"""

import os

from ament_index_python.packages import get_package_share_directory
from launch import LaunchDescription
from launch.actions import DeclareLaunchArgument, OpaqueFunction
from launch.substitutions import LaunchConfiguration
from launch_ros.actions import ComposableNodeContainer
from launch_ros.descriptions import ComposableNode


def compose(context):
    clients = [name.strip() for name in context.perform_substitution(
        LaunchConfiguration('clients')).split(',') if name.strip()]
    nodes = [
        ComposableNode(
            package='sleep_manager',
            plugin='sleep_manager_demo::DemoLifecycleComponent',
            name=client)
        for client in clients]
    nodes.append(ComposableNode(
        package='sleep_manager',
        plugin='sleep_manage::SleepManagerComponent',
        name='sleep_manager',
        parameters=[LaunchConfiguration('params_file')]))
    return [ComposableNodeContainer(
        package='rclcpp_components',
        executable=LaunchConfiguration('container'),
        name=LaunchConfiguration('container_name'),
        namespace='',
        output='screen',
        composable_node_descriptions=nodes)]


def generate_launch_description():
    default_params = os.path.join(
        get_package_share_directory('sleep_manager'), 'config', 'sleep_manager.yaml')
    return LaunchDescription([
        DeclareLaunchArgument(
            'params_file', default_value=default_params,
            description='Parameter file for sleep_manager (client_nodes, constraints, timing)'),
        DeclareLaunchArgument(
            'clients', default_value='camera,lidar,perception,planner',
            description='Demo lifecycle nodes to compose, comma-separated'),
        DeclareLaunchArgument(
            'container', default_value='component_container_mt',
            description='Container executable of rclcpp_components (a multi-threaded one)'),
        DeclareLaunchArgument(
            'container_name', default_value='sleep_manager_container',
            description='Node name of the container'),
        OpaqueFunction(function=compose),
    ])
