#!/usr/bin/env bash
# Sets up, builds and installs sorvane, then runs the main workflow: it stores
# the sample pages in an archive with a metadata row each, reopens it, looks
# pages up by key and filters them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup_deps.sh"
python -m pip install -q --no-build-isolation "$root"
python "$root/examples/archive_workflow.py" "$root/examples/pages"
