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

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# apt_install <Debian packages...>: installs those missing (as root), after
# one `apt-get update` per run.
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
