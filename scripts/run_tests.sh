#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ unit tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer), the Python tests and a
# bounded fuzz run. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fuzz_seconds="${SORVANE_FUZZ_SECONDS:-60}"

bash "$root/scripts/setup_deps.sh"

echo "== C++ unit tests"
cmake_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

echo "== C++ unit tests under ASan and UBSan"
cmake_build "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_SANITIZE=ON \
  -DSORVANE_BUILD_TOOLS=OFF
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

echo "== Concurrency tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_TSAN=ON \
  -DSORVANE_BUILD_TOOLS=OFF >/dev/null
tsan_targets=(archive_reader_concurrency_test sweep_engine_test)
cmake --build "$root/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
for target in "${tsan_targets[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$(find "$root/build/tsan/tests" -name "$target" -type f)"
done

echo "== Python tests"
python -m pip install -q --no-build-isolation "$root"
status=0
(cd "$root" && python -m pytest -q tests/py) || status=$?
# Exit code 5 means no tests were collected, which is not a failure.
if [ "$status" -ne 0 ] && [ "$status" -ne 5 ]; then exit "$status"; fi

echo "== Fuzzing (${fuzz_seconds}s per target)"
CC=clang CXX=clang++ cmake_build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_FUZZ=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_TOOLS=OFF
for target in "$root"/build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  work="$root/build/fuzz/corpus/$name"
  seeds="$root/fuzz/corpus/$name"
  mkdir -p "$work" "$seeds"
  echo "-- $name"
  log="$root/build/fuzz/$name.log"
  dict_args=()
  [ -f "$root/fuzz/$name.dict" ] && dict_args=(-dict="$root/fuzz/$name.dict")
  if ! "$target" "${dict_args[@]}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      "$work" "$seeds" > "$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz target $name failed"
    exit 1
  fi
  tail -n 6 "$log"
done
echo "== All tests passed"
