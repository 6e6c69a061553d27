#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the main job on the bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
bash scripts/build.sh
echo
echo "Built the processing library. The area reconstruction of the sample project is not built yet:"
echo "this command will run it once the reconstruction works end to end."
