#!/usr/bin/env bash
# Sets up, builds and runs the example: parses the sample pages and prints,
# per page, its node count and text size.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup_deps.sh"
cmake_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF
"$root/build/release/examples/parse_pages" "$root/examples/pages"
