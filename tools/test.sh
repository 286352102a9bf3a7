#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Installs what is missing, configures, builds and runs the whole test suite,
# then the fast tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (an overrun by a byte or an integer overflow shows there, not in the
# optimised build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build test
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -L fast
