#!/usr/bin/env bash
# Janus for Vesk's live video: writes our configuration (the VideoRoom
# plugin and the WebSocket transport only) into a folder of its own and
# starts Janus on it, detached, or stops the one started there.
#   scripts/janus.sh start FOLDER [--ip ADDRESS] [--port PORT] [--interface IF]
#   scripts/janus.sh stop FOLDER
# --ip is the address Janus offers to the devices (default: the one it
# finds); --port its WebSocket port (default 8188), on every address unless
# --ws-ip narrows it; --interface limits ICE to one network interface.
# vesk-server then names it: vesk-server --janus ws://HOST:PORT ...
set -euo pipefail

usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 2 ] || usage
command=$1
folder=$2
shift 2
ip=""
port=8188
ws_ip=""
interface=""
while [ $# -gt 0 ]; do
  case "$1" in
    --ip) ip=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --ws-ip) ws_ip=$2; shift 2 ;;
    --interface) interface=$2; shift 2 ;;
    *) usage ;;
  esac
done

pidfile="$folder/janus.pid"
case "$command" in
  stop)
    if [ -f "$pidfile" ]; then
      pid=$(cat "$pidfile")
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$pidfile"
    fi
    exit 0 ;;
  start) ;;
  *) usage ;;
esac

janus=$(command -v janus || true)
if [ -z "$janus" ]; then
  echo "janus.sh: janus is not installed (apt-get install janus)" >&2
  exit 1
fi
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/janus
mkdir -p "$folder"
config=$(cd "$folder" && pwd)

# Every plugin and transport but the two we use stays off, and no event or
# log handler runs.
plugins=$(cd "$libdir/plugins" && ls libjanus_*.so | grep -v '^libjanus_videoroom.so$' | paste -sd, -)
cat > "$config/janus.jcfg" <<JCFG
general: {
  configs_folder = "$config"
  plugins_folder = "$libdir/plugins"
  transports_folder = "$libdir/transports"
  events_folder = "$libdir/events"
  loggers_folder = "$libdir/loggers"
  debug_level = 4
  admin_secret = "$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')"
}
media: {
  rtp_port_range = "20000-20999"
}
nat: {
  $( [ -n "$interface" ] && echo "ice_enforce_list = \"$interface\"" )
  ignore_mdns = true
}
plugins: {
  disable = "$plugins"
}
transports: {
  disable = "libjanus_http.so,libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so"
}
loggers: {
  disable = "libjanus_jsonlog.so"
}
events: {
  broadcast = false
}
JCFG
# String room ids: a room is named after its room code, a publisher after
# its uid in decimal. Devices create their room when they join it.
cat > "$config/janus.plugin.videoroom.jcfg" <<JCFG
general: {
  string_ids = true
}
JCFG
cat > "$config/janus.transport.websockets.jcfg" <<JCFG
general: {
  json = "compact"
  ws = true
  ws_port = $port
  $( [ -n "$ws_ip" ] && echo "ws_ip = \"$ws_ip\"" )
  wss = false
}
admin: {
  admin_ws = false
  admin_wss = false
}
JCFG

arguments=(-F "$config" -C "$config/janus.jcfg" -L "$config/janus.log" -N -p "$pidfile" -b)
[ -n "$ip" ] && arguments+=(-i "$ip")
"$janus" "${arguments[@]}" >/dev/null 2>&1
# Ready once its WebSocket port listens.
for _ in $(seq 100); do
  if grep -qi "websockets server started" "$config/janus.log" 2>/dev/null; then
    echo "janus listening on ws://${ws_ip:-${ip:-127.0.0.1}}:$port (log: $config/janus.log)"
    exit 0
  fi
  kill -0 "$(cat "$pidfile" 2>/dev/null || echo 0)" 2>/dev/null || break
  sleep 0.1
done
echo "janus.sh: Janus did not start; see $config/janus.log" >&2
exit 1
