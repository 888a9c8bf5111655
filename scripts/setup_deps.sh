#!/usr/bin/env bash
# Installs what building and testing sorvane needs on a Debian machine (as
# root): system libraries from Debian, Python tools into .venv from PyPI.
# Does nothing when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

apt_install() {
  local missing=()
  for p in "$@"; do is_installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "${SORVANE_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export SORVANE_APT_UPDATED=1
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

apt_install build-essential git libzstd-dev libgtest-dev clang unicode-data \
  python3 python3-venv python3-dev
# libFuzzer and the sanitizer runtimes ship apart from clang, per clang version.
clang_major=$(clang -dumpversion | cut -d. -f1)
apt_install "libclang-rt-${clang_major}-dev"

venv="$root/.venv"
if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
stamp="$venv/.sorvane-requirements"
if ! cmp -s "$root/requirements-dev.txt" "$stamp"; then
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q -r "$root/requirements-dev.txt"
  cp "$root/requirements-dev.txt" "$stamp"
fi
