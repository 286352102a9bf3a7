#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Runs COMMAND beside a private ibus-daemon that knows only the components in
# COMPONENT-DIR, on a private D-Bus session bus, with scratch settings and
# caches: IBUS_ADDRESS_FILE tells the daemon where to write its address and
# every client where to read it. The daemon runs with --verbose, so that its
# log, $TAVRIMO_IBUS_LOG, has what the engine says on stderr.
# Usage: ibus_session.sh COMPONENT-DIR COMMAND [ARG]...
set -euo pipefail
components=$1; shift
for tool in ibus-daemon dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ -z ${TAVRIMO_IBUS_INNER:-} ]]; then
  TAVRIMO_IBUS_INNER=1 exec dbus-run-session -- "$0" "$components" "$@"
fi

work=$(mktemp -d)
daemon=""
cleanup() {
  if [[ -n $daemon ]]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config/tavrimo" "$work/cache" "$work/run"
chmod 700 "$work/run"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export IBUS_ADDRESS_FILE=$work/ibus-address IBUS_COMPONENT_PATH=$components
export GSETTINGS_BACKEND=memory TAVRIMO_IBUS_LOG=$work/daemon.log
unset IBUS_ADDRESS
ibus-daemon --verbose --panel=disable --emoji-extension=disable --config=disable --cache=none \
  >"$TAVRIMO_IBUS_LOG" 2>&1 &
daemon=$!
for _ in $(seq 200); do
  [[ -s $IBUS_ADDRESS_FILE ]] && grep -q '^IBUS_ADDRESS=' "$IBUS_ADDRESS_FILE" && break
  kill -0 "$daemon" 2>/dev/null || { echo "ibus-daemon ended:"; cat "$TAVRIMO_IBUS_LOG"; exit 1; }
  sleep 0.05
done
grep -q '^IBUS_ADDRESS=' "$IBUS_ADDRESS_FILE" || { echo "ibus-daemon wrote no address:"; cat "$TAVRIMO_IBUS_LOG"; exit 1; }
status=0
"$@" || status=$?
((status == 0)) || { echo "---- ibus-daemon and engine log:"; cat "$TAVRIMO_IBUS_LOG"; }
exit $status
