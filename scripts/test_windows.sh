#!/usr/bin/env bash
# Cross-builds the C++ core and its unit tests for 64-bit Windows with
# MinGW-w64 and runs them under Wine through ctest. Installs what it needs
# first (Debian packages with apt; zstd's single-file source from PyPI's
# zstandard source distribution) and skips that step when it is done.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="$root/build/windows"
deps="$root/build/windows-deps"
zstandard_version=0.26.0

echo "== Windows: toolchain, Wine and sources"
apt_install g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest
# zstd for the target, from source: the zstandard package ships zstd as one
# C file. Nothing of the host's libzstd goes into the cross build.
zstd_dir="$deps/zstandard-$zstandard_version/zstd"
if [ ! -f "$zstd_dir/zstd.c" ]; then
  mkdir -p "$deps"
  python=python3
  [ -x "$venv/bin/python" ] && python="$venv/bin/python"
  "$python" -m pip download -q --no-binary :all: --no-deps -d "$deps" "zstandard==$zstandard_version"
  tar -xzf "$deps/zstandard-$zstandard_version.tar.gz" -C "$deps" "zstandard-$zstandard_version/zstd"
fi

echo "== Windows: cross build"
cmake -S "$root" -B "$build" -G Ninja -Wno-deprecated \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DSORVANE_BUILD_TOOLS=OFF -DSORVANE_BUILD_PYTHON=OFF \
  -DSORVANE_ZSTD_SOURCE_DIR="$zstd_dir" -DSORVANE_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build "$build" -j "$jobs"

echo "== Windows: C++ unit tests under Wine"
# The prefix the toolchain file names for the tests (made on the first run).
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
wine_dir=/usr/lib/wine
# One Wine server for the whole run, instead of one per burst of tests; it
# is this prefix's own, and stops with the run, with Wine's own background
# processes.
mkdir -p "$WINEPREFIX"
"$wine_dir/wineserver" -p
trap '"$wine_dir/wineserver" -k 2>/dev/null || true' EXIT
# Wine starts its background processes (services, devices) with the first
# program and keeps them while the server runs. Started here, they hold no
# pipe of ctest's (whose test listing would wait for them to close it), and
# no test pays for Wine's start.
"$wine_dir/wine64" wineboot --init >/dev/null 2>&1
# Under load Wine now and then fails to start a program at all (the test
# fails at once with no output); such a test gets one more run.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2
