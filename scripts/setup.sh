#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those that are missing),
# then configures and builds one build folder. dpkg-dev, systemd and
# desktop-file-utils serve the package checks (dpkg-shlibdeps,
# systemd-analyze, desktop-file-validate); janus and GStreamer's plugins the
# live video between machines and its tests.
#   scripts/setup.sh BUILD_DIR [cmake configure arguments...] [--target T...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
shift || true
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    targets+=("$@")
    break
  fi
  configure+=("$1")
  shift
done

packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libsodium-dev libsqlite3-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libsecret-1-dev
  fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth ccache
  clang libclang-rt-14-dev libboost-dev libssl-dev openssl iproute2 procps nftables vde2
  dpkg-dev systemd desktop-file-utils redis-server redis-tools libhiredis-dev libjemalloc-dev
  janus gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-nice libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libgstreamer-plugins-bad1.0-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Repeated builds (CI on the same machine, the four build folders) reuse
# what ccache has compiled before, also from a clone at another path: paths
# inside the clone are hashed relative to it, the compiling folder and the
# file names that __FILE__ spells are left out (a test's failure may then
# name the file at the clone that compiled it), and the cache holds all four
# builds. Variables the user has set win.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-file_macro}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-16G}
fi
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "${configure[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" --parallel "$(nproc)"
fi
