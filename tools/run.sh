#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Installs what is missing, builds the window (optimised, without the tests)
# and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset plain
cmake --build --preset plain --target tavrimo
exec ./build/plain/app/tavrimo
