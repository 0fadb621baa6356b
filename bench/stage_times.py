#!/usr/bin/env python3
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
Per stage times of the manager's sequences, from its log at --log-level sleep_manager:=debug.

  bench/stage_times.py MANAGER_LOG [STAGES]

For scale_bench.sh's fleet (client p<p>n<j> in stage j mod STAGES, default 5; KEEP_LOGS=1 keeps
the log): per sequence the total, and per stage the gap from the last answer of the stage
before (or the request) to its first "Syncing" line, the spread of those lines, get_state
("Syncing" to "query_state") and change_state ("query_state" to "change_state:") median and
max, and the stage's span; then the time from the last answer to the "sync ... success" line.
"""

import re
import statistics
import sys

LINE = re.compile(r'^\[(\w+)\] \[([0-9.]+)\] \[sleep_manager\]: (.*)$')


def sequences(path):
    found, current = [], None
    for line in open(path, errors='replace'):
        m = LINE.match(line)
        if not m:
            continue
        t, text = float(m.group(2)), m.group(3)
        if text.startswith(('awake_call.', 'sleep_call.')):
            current = {'kind': text.split('.')[0], 'start': t, 'sync': {}, 'get': {}, 'change': {}}
            found.append(current)
        elif current is None:
            continue
        elif text.startswith(('sync awake', 'sync sleep')):
            current['end'] = t
            current = None
        elif re.match(r'\S+ Syncing target state', text):
            current['sync'][text.split()[0]] = t
        elif re.match(r'\S+ query_state', text):
            current['get'][text.split()[0]] = t
        elif re.match(r'\S+ change_state:', text):
            current['change'][text.split()[0]] = t
    return [s for s in found if 'end' in s]


def main():
    stages = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    for s in sequences(sys.argv[1]):
        by_stage = {}
        for name in s['sync']:
            by_stage.setdefault(int(name.split('n')[-1]) % stages, []).append(name)
        print('%s %.1f ms' % (s['kind'], (s['end'] - s['start']) * 1000))
        before = s['start']
        for names in sorted(by_stage.values(), key=lambda ns: min(s['sync'][n] for n in ns)):
            first = min(s['sync'][n] for n in names)
            gets = [(s['get'][n] - s['sync'][n]) * 1000 for n in names if n in s['get']]
            changes = [(s['change'][n] - s['get'][n]) * 1000 for n in names
                       if n in s['change'] and n in s['get']]
            last = max(s['change'].get(n, s['get'].get(n, first)) for n in names)
            print('  gap %.1f, spread %.1f, get_state median %.1f max %.1f, change_state median'
                  ' %.1f max %.1f, span %.1f ms' % (
                      (first - before) * 1000, (max(s['sync'][n] for n in names) - first) * 1000,
                      statistics.median(gets) if gets else 0, max(gets, default=0),
                      statistics.median(changes) if changes else 0, max(changes, default=0),
                      (last - first) * 1000))
            before = last
        print('  after the last stage %.1f ms' % ((s['end'] - before) * 1000))


if __name__ == '__main__':
    main()
