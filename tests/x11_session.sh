# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Sourced by the end-to-end scripts that run programs on a virtual X server.
# Gives them a scratch folder `$work`, removed at exit together with every
# process whose id they add to `pids`; `fail`; `wait_for`; `start_xvfb`,
# which starts the server and exports DISPLAY; and `start_dbus`, which starts
# a private session bus and exports DBUS_SESSION_BUS_ADDRESS.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# -displayfd: the server picks a free display, so that tests can run side by
# side. -noreset: without it the server resets, keyboard map included,
# whenever its last client leaves, as setxkbmap does.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
}

# The bus starts its services (dconf, the accessibility bus) with the
# environment it was started in; they end with it.
start_dbus() {
  dbus-daemon --session --nofork --print-address=4 4>"$work/bus" 2>"$work/dbus.log" &
  pids+=($!)
  wait_for 10 test -s "$work/bus" || fail "dbus-daemon did not start: $(cat "$work/dbus.log")"
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
}
