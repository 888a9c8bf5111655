#!/usr/bin/env bash
# Sets up, builds and installs sorvane, then runs the example: it parses the
# sample pages and queries them with CSS selectors.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup_deps.sh"
python -m pip install -q --no-build-isolation "$root"
python "$root/examples/parse_and_query.py" "$root/examples/pages"
