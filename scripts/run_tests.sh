#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ unit tests (plain, built for
# Windows and run under Wine, and under AddressSanitizer +
# UndefinedBehaviorSanitizer), the Python tests and a bounded fuzz run.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fuzz_seconds="${SORVANE_FUZZ_SECONDS:-60}"

bash "$root/scripts/setup_deps.sh"

echo "== C++ unit tests"
# The release build also makes the extension module, which the Python tests
# load from there: one compile of the core serves both.
cmake_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_PYTHON=ON \
  -DPython3_EXECUTABLE="$venv/bin/python"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

# The same core and tests cross-built for 64-bit Windows, run under Wine.
bash "$root/scripts/test_windows.sh"

echo "== C++ unit tests under ASan and UBSan"
cmake_build "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_SANITIZE=ON \
  -DSORVANE_BUILD_TOOLS=OFF
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

echo "== Concurrency tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_TSAN=ON \
  -DSORVANE_BUILD_TOOLS=OFF >/dev/null
tsan_targets=(archive_reader_concurrency_test archive_worker_test archive_append_test sweep_engine_test sweep_table_test)
cmake --build "$root/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
# Where threads meet: every engine case; the table of corpus selectors is
# left out, as it repeats the same threading over other selectors.
tsan_filter="-Selectors/*"
for target in "${tsan_targets[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$(find "$root/build/tsan/tests" -name "$target" -type f)" \
    --gtest_filter="$tsan_filter" --gtest_brief=1
done

echo "== Python tests"
status=0
(cd "$root" && PYTHONPATH="$root/build/release/src/py" python -m pytest -q tests/py) || status=$?
# Exit code 5 means no tests were collected, which is not a failure.
if [ "$status" -ne 0 ] && [ "$status" -ne 5 ]; then exit "$status"; fi
# The type stub against the built module, and the examples against the stub
# (mypy's settings, the stub's folder among them, are in pyproject.toml).
(cd "$root" && PYTHONPATH="$root/build/release/src/py" MYPYPATH="$root/src/py" \
  python -m mypy.stubtest sorvane --mypy-config-file pyproject.toml)
(cd "$root" && python -m mypy examples/*.py)

echo "== Fuzzing (${fuzz_seconds}s per target)"
CC=clang CXX=clang++ cmake_build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_FUZZ=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_TOOLS=OFF
# One target's run; its exit code goes to a file so that the targets can run
# side by side, as many at once as there are processors.
fuzz_one() {
  local target="$1" name work seeds log
  name=$(basename "$target")
  work="$root/build/fuzz/corpus/$name"
  seeds="$root/fuzz/corpus/$name"
  log="$root/build/fuzz/$name.log"
  mkdir -p "$work" "$seeds"
  local dict_args=()
  [ -f "$root/fuzz/$name.dict" ] && dict_args=(-dict="$root/fuzz/$name.dict")
  local rc=0
  "$target" "${dict_args[@]}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 \
    -print_final_stats=1 "$work" "$seeds" > "$log" 2>&1 || rc=$?
  echo "$rc" > "$log.rc"
  return 0
}
targets=("$root"/build/fuzz/fuzz/*_fuzz)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait
fuzz_failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  log="$root/build/fuzz/$name.log"
  echo "-- $name"
  if [ "$(cat "$log.rc")" != "0" ]; then
    tail -n 80 "$log"
    echo "fuzz target $name failed"
    fuzz_failed=1
  else
    tail -n 6 "$log"
  fi
done
[ "$fuzz_failed" -eq 0 ] || exit 1
echo "== All tests passed"
