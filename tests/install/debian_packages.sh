#!/usr/bin/env bash
# Makes the two Debian packages from the build and looks inside them: their
# declared dependencies, the game's program, resources, desktop entry and
# icon, the server's unit, settings file and maintainer scripts. The server's
# package is unpacked into a throwaway root, where its unit is checked (with
# systemd-analyze verify where there is one), and so is the game's, whose
# program runs from there.
#   debian_packages.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
game=$work/packages/vesk_${version}_$arch.deb
server=$work/packages/vesk-server_${version}_$arch.deb
[ -f "$game" ] && [ -f "$server" ] || fail "packages missing: $(ls "$work/packages")"

# Each name must stand in the Depends field of the package's --info.
depends_on() {
  local deb=$1
  shift
  local depends
  depends=$(dpkg-deb --info "$deb" | sed -n 's/^ Depends: //p')
  for name in "$@"; do
    grep -qE "(^|, )$name( |,|$)" <<<"$depends" || fail "$(basename "$deb") does not depend on $name: $depends"
  done
}
depends_on "$game" libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 \
  libsodium23 libsqlite3-0 'libstdc\+\+6'
depends_on "$server" adduser libssl3 libsodium23 libsqlite3-0

# Each path must be in the package's --contents.
holds() {
  local deb=$1
  shift
  dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
  for path in "$@"; do
    grep -qxF "./$path" "$work/contents" || fail "$(basename "$deb") lacks /$path"
  done
}
holds "$game" usr/bin/vesk usr/share/applications/vesk.desktop \
  usr/share/icons/hicolor/scalable/apps/vesk.svg usr/share/vesk/Prefabs/LoginPage.json \
  usr/share/vesk/fonts/DejaVuSans.ttf
holds "$server" usr/bin/vesk-server usr/lib/systemd/system/vesk-server.service etc/vesk-server.conf

dpkg-deb --control "$server" "$work/control"
grep -qxF /etc/vesk-server.conf "$work/control/conffiles" || fail "the settings file is no conffile"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "$script is missing or not executable"
  sh -n "$work/control/$script" || fail "$script does not parse"
done
# postinst with stand-ins for the system's user tools: it makes the user
# once, and not again when the user is there.
mkdir "$work/tools"
for tool in adduser systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/calls" >"$work/tools/$tool"
done
printf '#!/bin/sh\n[ -f "%s" ]\n' "$work/user-exists" >"$work/tools/getent"
chmod +x "$work/tools/"*
PATH=$work/tools:$PATH sh "$work/control/postinst" configure || fail "postinst failed"
grep -qx 'adduser --system --group --home /var/lib/vesk-server --no-create-home --gecos Vesk game server vesk-server' \
  "$work/calls" || fail "postinst did not make the user: $(cat "$work/calls" 2>/dev/null)"
: >"$work/user-exists"
: >"$work/calls"
PATH=$work/tools:$PATH sh "$work/control/postinst" configure || fail "postinst failed again"
if grep adduser "$work/calls"; then fail "postinst made the user twice"; fi

root=$work/root
dpkg -x "$server" "$root"
unit=$root/usr/lib/systemd/system/vesk-server.service
for line in "ExecStart=/usr/bin/vesk-server --config /etc/vesk-server.conf" "User=vesk-server" \
  "StateDirectory=vesk-server" "Restart=on-failure" "NoNewPrivileges=yes" "ProtectSystem=strict"; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
grep -qx 'data-dir = /var/lib/vesk-server' "$root/etc/vesk-server.conf" || fail "the settings file keeps no data in /var/lib/vesk-server"
"$root/usr/bin/vesk-server" --config "$root/etc/vesk-server.conf" --version >/dev/null ||
  fail "the packaged server does not read its settings file"
if command -v systemd-analyze >/dev/null; then
  # Checked against the host's units (a throwaway root has no targets), with
  # the program the unit starts where the package was unpacked. Findings are
  # warnings to systemd, faults to us: any line about the unit fails.
  mkdir "$work/units"
  sed "s#^ExecStart=/usr/bin/#ExecStart=$root/usr/bin/#" "$unit" >"$work/units/vesk-server.service"
  systemd-analyze verify "$work/units/vesk-server.service" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
  if grep 'vesk-server' "$work/verify.log" >&2; then fail "systemd-analyze verify has findings"; fi
  # The hardening keeps systemd's exposure level at 2.0 or under (it is 1.5).
  systemd-analyze security --offline=true --threshold=20 "$work/units/vesk-server.service" \
    >"$work/security.log" 2>&1 || fail "the unit lost its hardening: $(tail -n 3 "$work/security.log")"
fi

dpkg -x "$game" "$root"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/vesk.desktop" || fail "the desktop entry is not valid"
fi
(cd "$work" && env -u VESK_RESOURCES HOME="$work/home" XDG_DATA_HOME="$work/data" \
  "$root/usr/bin/vesk" --headless --frames 3 >"$work/game.out" 2>&1) ||
  fail "the packaged game does not run: $(cat "$work/game.out")"
echo "packages: $(basename "$game"), $(basename "$server")"
