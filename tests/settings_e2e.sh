#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-settings on a virtual X server, driven through the accessibility
# bus as a screen reader user would (tests/settings_accessibility.py), on a
# GNOME whose settings are a scratch dconf database on a private D-Bus:
# every control named, the key fields taking keys from the keyboard, Save
# writing the settings file and the repair key's shortcut.
#
# Usage: settings_e2e.sh TAVRIMO-SETTINGS. Exit 77 when a tool is missing.
set -euo pipefail
export LC_ALL=C.UTF-8 LANGUAGE=en
program=$1
for tool in Xvfb xdotool dbus-daemon gsettings; do
  command -v "$tool" >/dev/null || { echo "settings_e2e: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "settings_e2e: python3-pyatspi is not installed"; exit 77; }
gsettings list-keys org.gnome.settings-daemon.plugins.media-keys >/dev/null 2>&1 ||
  { echo "settings_e2e: GNOME's media-keys schema is not installed"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"
start_xvfb
echo "user-db:user" > "$work/dconf-profile"
# The bus starts dconf-service with this environment, which keeps its
# database in the scratch folder.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" DCONF_PROFILE="$work/dconf-profile"
export XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=xcb
unset GSETTINGS_BACKEND WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME"
chmod 700 "$work"
start_dbus

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$work/settings.log" &
pids+=($!)
window_up() { window=$(xdotool search --onlyvisible --name '^Tavrimo Settings$' 2>/dev/null | head -1) && [[ -n $window ]]; }
wait_for 20 window_up || fail "the window did not appear: $(cat "$work/settings.log")"
# No window manager: the keyboard goes where X's input focus is.
xdotool windowfocus --sync "$window"

/usr/bin/python3 "$(dirname "$0")/settings_accessibility.py" "$XDG_CONFIG_HOME/tavrimo/tavrimo.conf" ||
  fail "program log: $(cat "$work/settings.log")"
ours=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrimo-fix-selection/
binding=$(gsettings get org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$ours binding)
[[ $binding == "'<Control><Alt>y'" ]] || fail "the repair key's shortcut is $binding, expected '<Control><Alt>y'"
[[ $(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings) == *"$ours"* ]] ||
  fail "the shortcut is not listed"
echo "settings_e2e: passed"
