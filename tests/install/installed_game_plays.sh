#!/usr/bin/env bash
# Installs the build into a temporary prefix, then plays a party of two bots
# with the installed vesk from another folder, with nothing pointing it at the
# checkout (it finds its resources next to itself), and starts the installed
# vesk-server with its installed settings file.
#   installed_game_plays.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for file in bin/vesk bin/vesk-server share/vesk/Prefabs/GameRoomPage.json \
  share/vesk/Sounds share/vesk/fonts/DejaVuSans.ttf share/applications/vesk.desktop \
  share/icons/hicolor/scalable/apps/vesk.svg lib/systemd/system/vesk-server.service \
  etc/vesk-server.conf; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
grep -qxF "ExecStart=$prefix/bin/vesk-server --config $prefix/etc/vesk-server.conf" \
  "$prefix/lib/systemd/system/vesk-server.service" || fail "the unit does not start the installed server"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
unset VESK_RESOURCES
export HOME=$work/home XDG_DATA_HOME=$work/data

"$prefix/bin/vesk" --headless --devices 2 --bots 2 --games 1 --seed 3 >"$work/party.out" 2>"$work/party.err" ||
  fail "the installed vesk did not play: $(tail -n 20 "$work/party.err")"
grep -q '^game 1: .* won ' "$work/party.out" || fail "no game was won: $(cat "$work/party.out")"
grep -q '^leaderboard after 1 game' "$work/party.out" || fail "no leaderboard: $(cat "$work/party.out")"

# The settings file's data folder is the package's; the command line's wins.
"$prefix/bin/vesk-server" --config "$prefix/etc/vesk-server.conf" --listen 127.0.0.1:0 \
  --data-dir "$work/server" >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 300); do
  grep -q '^listening on 127.0.0.1:' "$work/server.out" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
grep -q '^listening on 127.0.0.1:' "$work/server.out" || fail "the installed server did not listen: $(cat "$work/server.err")"
kill -TERM "$server"
wait "$server" || fail "the installed server did not stop cleanly: $(cat "$work/server.err")"
grep -q "^vesk-server [0-9.]* started on 127.0.0.1:[0-9]* (ws), store SQLite, data folder $work/server\$" \
  "$work/server.err" || fail "no start line: $(cat "$work/server.err")"
[ -f "$work/server/backend.sqlite3" ] || fail "the server kept no database in its data folder"
echo "installed game played; installed server started and stopped"
