#!/usr/bin/env bash
# Builds an SROS2 keystore for the manager's parameter file in one command:
#
#   bash scripts/keystore.sh PARAMS_FILE KEYSTORE_DIR [options]
#
# One enclave per client named in client_nodes (its path is the client's fully qualified name),
# /sleep_manager for the manager, /operator (command and read) and /observer (read only) for people
# and tools, and / for any process that names no enclave (the presence probe's `ros2 node list` and
# its daemon: discovery only). Each gets the least-privilege permissions of
# config/security/policy.xml, expanded for these clients; the expanded policy is kept in
# KEYSTORE_DIR/policy.xml. An existing keystore keeps its certificate authorities and gets its
# enclaves' permissions rewritten.
#
# Options:
#   --namespace NS      the manager's namespace, for relative client names (default /)
#   --operator-clients  /operator may also call the clients' change_state directly
#   --policy FILE       another policy of the same form instead of config/security/policy.xml
#
# Needs a sourced ROS 2 with sros2 (`ros2 security`). Permissions hold for the ROS_DOMAIN_ID of
# the shell that builds them (0 when unset): build the keystore with the graph's domain.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 2 ] || usage
params="$1"
keystore="$2"
shift 2
namespace=/
operator_clients=0
policy="$root/config/security/policy.xml"
while [ $# -gt 0 ]; do
  case "$1" in
    --namespace) namespace="${2:?--namespace needs a value}"; shift 2 ;;
    --operator-clients) operator_clients=1; shift ;;
    --policy) policy="${2:?--policy needs a file}"; shift 2 ;;
    *) echo "keystore.sh: unknown option $1" >&2; usage ;;
  esac
done
[ -r "$params" ] || { echo "keystore.sh: cannot read the parameter file $params" >&2; exit 2; }
[ -r "$policy" ] || { echo "keystore.sh: cannot read the policy $policy" >&2; exit 2; }
if ! python3 -c 'import sros2.keystore' 2>/dev/null; then
  echo "keystore.sh: sros2 is not installed here (source a ROS 2 that has it)" >&2
  exit 2
fi

python3 - "$params" "$keystore" "$namespace" "$operator_clients" "$policy" <<'PY'
import copy
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

import yaml
from sros2.keystore import create_enclave, create_keystore, create_permission
from sros2.keystore import is_valid_keystore

params_file, keystore_dir, namespace, operator_clients, policy_file = sys.argv[1:]
keystore = pathlib.Path(keystore_dir)

with open(params_file) as f:
    sections = yaml.safe_load(f) or {}
clients = None
for section in sections.values():
    parameters = (section or {}).get('ros__parameters', {}) if isinstance(section, dict) else {}
    if 'client_nodes' in parameters:
        clients = parameters['client_nodes']
        break
if not clients:
    sys.exit(f'keystore.sh: {params_file} names no client_nodes')

name_rule = re.compile(r'^/?[A-Za-z_][A-Za-z0-9_]*(/[A-Za-z_][A-Za-z0-9_]*)*$')
namespace = '/' + namespace.strip('/')
resolved = []
for client in clients:
    client = str(client)
    # Enclave paths and DDS permission expressions come from these names: nothing else passes.
    if not name_rule.match(client):
        sys.exit(f'keystore.sh: "{client}" in client_nodes is not a node name this script takes')
    name = client if client.startswith('/') else namespace.rstrip('/') + '/' + client
    if name == '/sleep_manager' or name in ('/operator', '/observer'):
        sys.exit(f'keystore.sh: a client named {name} would take the enclave of another role')
    resolved.append(name)

tree = ElementTree.parse(policy_file)
enclaves = tree.getroot().find('enclaves')
template = enclaves.find('enclave[@path="/CLIENT"]')
if template is None:
    sys.exit(f'keystore.sh: {policy_file} has no enclave "/CLIENT"')
enclaves.remove(template)


def expand(parent):
    # A list entry naming /CLIENT/ becomes one entry per client, in place.
    for child in list(parent):
        if child.text and '/CLIENT/' in child.text:
            at = list(parent).index(child)
            parent.remove(child)
            for offset, name in enumerate(resolved):
                entry = copy.deepcopy(child)
                entry.text = child.text.replace('/CLIENT/', name + '/')
                parent.insert(at + offset, entry)
        else:
            expand(child)


for enclave in enclaves.findall('enclave'):
    if enclave.get('path') == '/operator' and operator_clients != '1':
        for profiles in enclave.findall('profiles'):
            for profile in profiles.findall('profile[@node="by_hand"]'):
                profiles.remove(profile)
    expand(enclave)
for name in resolved:
    enclave = copy.deepcopy(template)
    enclave.set('path', name)
    ns, node = name.rsplit('/', 1)
    for profile in enclave.iter('profile'):
        profile.set('ns', ns or '/')
        profile.set('node', node)
    enclaves.append(enclave)

keystore.mkdir(parents=True, exist_ok=True)
expanded = keystore / 'policy.xml'
tree.write(expanded, encoding='UTF-8', xml_declaration=True)
if not is_valid_keystore(keystore):
    create_keystore(keystore)
paths = [enclave.get('path') for enclave in enclaves.findall('enclave')]
for path in paths:
    create_enclave(keystore, path)
    create_permission(keystore, path, expanded)
print(f'keystore {keystore}: enclaves ' + ' '.join(paths))
PY
