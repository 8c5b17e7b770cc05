#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds, and runs the game.
# Arguments go to the game (for example --devices 3, --headless --frames 120).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Alone, the game opens two phones side by side on this machine.
[ $# -gt 0 ] || set -- --devices 2
exec "$root/build/tools/vesk" "$@"
