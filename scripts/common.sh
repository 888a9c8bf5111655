# Shared by the run scripts: paths and the CMake build of one configuration.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venv="$root/.venv"
export PATH="$venv/bin:$PATH"
jobs=${SORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# cmake_build <build dir> [cmake -D options...]
cmake_build() {
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
