#!/usr/bin/env bash
# Installs what is missing, builds the program (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release
cmake --build --preset release --target tavrimo
exec ./build/release/app/tavrimo
