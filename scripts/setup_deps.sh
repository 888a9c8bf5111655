#!/usr/bin/env bash
# Installs what building and testing sorvane needs on a Debian machine (as
# root): system libraries from Debian, Python tools into .venv from PyPI.
# Does nothing when everything is already there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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
