#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The Fcitx5 engine end to end on Wayland, as a person types: a headless sway
# of the test's own (run as an unprivileged user: sway refuses root), Fcitx5
# as its input method (input-method-v2) with our addon from the build tree
# and nothing else in its group, and a GTK 3 field (gtk_field.py) that talks
# to it over text-input-v3, then a GTK 4 text view (gtk4_text.py), which
# counts a deletion in characters where the protocol says bytes. Keys are
# typed by a virtual keyboard with a US keymap (wayland_type); the fields
# print their text at every change, and the test waits for the text it
# expects. Each line ends with a digit or a line break that nothing
# corrects, so that the expected text is never one the field passes through
# on the way.
# Usage: fcitx5_sway_e2e.sh ADDON-DIR DATA-DIR WAYLAND-TYPE
set -u
export LC_ALL=C.UTF-8
addons=$(realpath "$1")
data=$(realpath "$2")
typer=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
for tool in sway swaymsg fcitx5 setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for gtk in 3.0 4.0; do
  /usr/bin/python3 -c "import gi; gi.require_version('Gtk', '$gtk')" 2>/dev/null ||
    { echo "SKIP: gir1.2-gtk-$gtk is not installed"; exit 77; }
done
system_addons=$(dirname "$(compgen -G '/usr/lib/*/fcitx5/libwaylandim.so' | head -n1)")
[[ -d $system_addons ]] || { echo "SKIP: Fcitx5's Wayland frontend is not installed"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
mkdir -m 700 "$work/run"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# ---- sway, as nobody when the test runs as root -----------------------------
as_sway_user=()
if [[ $(id -u) == 0 ]]; then
  chown nobody "$work/run"
  as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
cat >"$work/sway.conf" <<'CONF'
xwayland disable
input type:keyboard xkb_layout us
default_border none
CONF
export XDG_RUNTIME_DIR="$work/run"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS GTK_IM_MODULE QT_IM_MODULE XMODIFIERS
HOME="$work" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_sway_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'ls "$XDG_RUNTIME_DIR"/wayland-? && ls "$XDG_RUNTIME_DIR"/sway-ipc.*' ||
  { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n1)")
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.* | head -n1)
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

# ---- Fcitx5 with our input method alone in its group -------------------------
mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_CONFIG_HOME/tavrimo"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=tavrimo

[Groups/0/Items/0]
Name=tavrimo
Layout=

[GroupOrder]
0=Default
PROFILE
FCITX_ADDON_DIRS="$addons:$system_addons" FCITX_DATA_DIRS="$data:/usr/share/fcitx5" \
  fcitx5 --disable=all --enable=wayland,waylandim,keyboard,tavrimo --verbose='tavrimo=5' >"$work/fcitx5.log" 2>&1 &
pids+=($!)
focus_count() { grep -c 'focus in: ' "$work/fcitx5.log"; }
focused_since() { (($(focus_count) > $1)); }
focused_app() { swaymsg -t get_tree -r | grep -q "\"app_id\": \"$1\""; }
ready_since() { (($(grep -c '^ready' "$work/field") > $1)); }
field_text() { sed -n 's/^text://p' "$work/field" | tail -n1; }
field_is() { [[ $(field_text) == "$1" ]]; }

# case|kind of field|keys as on US keys (\b: BackSpace)|the field's text
# The layout carries over from one field to the next, as it does for a
# person moving between fields.
cases='a word typed on the wrong layout, then one right|plain|ghbdtn vbh 1|привет мир 1
English keys typed in Russian, corrected back|plain|hello world 1|hello world 1
BackSpace right after a correction|plain|ghbdtn \b1|ghbdtn 1
a password field|password|ghbdtn 1|ghbdtn 1'

# One window for all the cases, a new field in it for each: the sway of
# Debian 12 falls over when a client goes while its text input is on, and
# gives no text input to a window that had none when it took the focus.
mkfifo "$work/commands"
GDK_BACKEND=wayland GTK_IM_MODULE=wayland /usr/bin/python3 "$here/gtk_field.py" \
  <"$work/commands" >"$work/field" 2>"$work/field.err" &
pids+=($!)
exec 7>"$work/commands"
wait_for 20 focused_app gtk_field.py || { echo "the field did not start: $(cat "$work/field.err")"; exit 1; }
wait_for 20 focused_since 0 || { echo "the engine never got the focus"; cat "$work/fcitx5.log"; exit 1; }

# One keyboard for all the keys, with one whole US keymap (wayland_type):
# a new keymap, as each run of wtype makes, makes Fcitx5 give its own virtual
# keyboard a new one, upon which sway takes the focus from the field and
# gives it back, and the engine starts over in the middle of a word.
mkfifo "$work/keys"
"$typer" <"$work/keys" >"$work/typer.log" 2>&1 &
pids+=($!)
exec 8>"$work/keys"
typed_count() { grep -c '^typed' "$work/typer.log"; }
typed_since() { (($(typed_count) > $1)); }
# Types keys as on US keys ('\b': BackSpace) and waits until they are sent.
type_keys() {
  local before
  before=$(typed_count)
  printf '%b\n' "$1" >&8
  wait_for 10 typed_since "$before" || { echo "the keys were not sent: $(cat "$work/typer.log")"; exit 1; }
}
# The first keys of a keyboard new to sway may go before the window knows
# it, and its keymap turns the focus out and in once: the first field takes
# digits until one shows, then the cases start, each in a field of its own.
ends_with_digit() { [[ $(field_text) == *1 ]]; }
for _ in $(seq 10); do
  type_keys "1"
  wait_for 2 ends_with_digit && break
done
ends_with_digit || { echo "the first field never showed a key:"; cat "$work/field"; exit 1; }

failures=0
while IFS='|' read -r name kind typed wanted; do
  before=$(focus_count)
  readies=$(grep -c '^ready' "$work/field")
  echo "$kind" >&7
  wait_for 10 ready_since "$readies" || { echo "FAIL: $name: no new field"; exit 1; }
  # Fcitx5 gives a password field to the plain keyboard layout, not to us.
  if [[ $kind != password ]]; then
    wait_for 20 focused_since "$before" ||
      { echo "FAIL: $name: the engine never got the focus"; cat "$work/fcitx5.log"; exit 1; }
  fi
  type_keys "$typed"
  if ! wait_for 10 field_is "$wanted"; then
    echo "FAIL: $name: the field holds '$(field_text)', wanted '$wanted'"
    failures=$((failures + 1))
  fi
done <<<"$cases"

# GTK 4, in a window of its own that takes the focus: lines ended by Return
# ('\r'), one after the other in the same text, typed a few words at a time
# as a person who looks at the text before typing on. Correcting English
# typed in Russian deletes Cyrillic text, which GTK 4.8 counted in
# characters: it took the line break before the word with it.
# step|keys as on US keys|the text after them ('\n': a line break)
gtk4_steps='a line on the wrong layout|ghbdtn vbh\r|привет мир\n
English typed in Russian on the next line|hello |привет мир\nhello 
... and on|world\r|привет мир\nhello world\n
a correction of Russian|ghbdtn |привет мир\nhello world\nпривет 
... BackSpace right after it|\b1\r|привет мир\nhello world\nghbdtn 1\n
a correction after a change of layout|e nt,z |привет мир\nhello world\nghbdtn 1\nу тебя 
... and one back|Mac\r|привет мир\nhello world\nghbdtn 1\nу тебя Mac\n'
before=$(focus_count)
GDK_BACKEND=wayland /usr/bin/python3 "$here/gtk4_text.py" >"$work/text" 2>"$work/text.err" &
pids+=($!)
text_is() { [[ $(sed -n 's/^text://p' "$work/text" | tail -n1) == "$1" ]]; }
wait_for 20 grep -q '^ready' "$work/text" || { echo "the GTK 4 text did not start: $(cat "$work/text.err")"; exit 1; }
wait_for 20 focused_since "$before" || { echo "FAIL: the GTK 4 text never got the focus"; exit 1; }
while IFS='|' read -r name typed wanted; do
  type_keys "$typed"
  if ! wait_for 10 text_is "$wanted"; then
    echo "FAIL: GTK 4: $name: the text is '$(sed -n 's/^text://p' "$work/text" | tail -n1)', wanted '$wanted'"
    failures=$((failures + 1))
    break  # the steps after it build on its text
  fi
done <<<"$gtk4_steps"
exec 7>&- 8>&-
if ((failures)); then
  echo "---- the field's changes:"; cat "$work/field"
  echo "---- the GTK 4 text's changes:"; cat "$work/text"
  echo "---- fcitx5 log:"; tail -n 40 "$work/fcitx5.log"
  exit 1
fi
echo "all Fcitx5 cases passed (GTK 3 and GTK 4)"
