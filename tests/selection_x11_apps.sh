#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection in the editors, browsers and office suite people use,
# on X11 (Xvfb, openbox, layouts us,ru): gnome-text-editor (GTK 4), mousepad
# (GTK 3), kwrite (Kate's editor, Qt), a firefox-esr and a chromium text
# area, and LibreOffice Writer. Each application is started once and runs
# every case in one field: nothing selected, a word selected inside a line,
# a word selected the other way, two lines, and a second press (undo). Each
# case checks the exit status, the message, what is left selected and the
# whole text of the field afterwards (select all, read back from PRIMARY).
#
# Also, in the editors and browsers, a repair of four lines longer than the
# program selects key by key: selected again line by line, with the keys the
# program sends counted (RECORD extension) and bounded.
#
# Usage: selection_x11_apps.sh PROGRAM GROUP-PROBE KEY-COUNTER [APP...]
# (all applications when none is named).
set -euo pipefail
export LC_ALL=C.UTF-8
program=$1
group_probe=$2
key_counter=$3
shift 3
apps=("$@")
# chromium only when named: its forced-probe rows still fail now and then
# on a fresh machine (a paste not asked for within 2 s, a safe exit 1).
((${#apps[@]})) || apps=(gnome-text-editor mousepad kwrite firefox-esr lowriter)

for tool in Xvfb openbox dbus-daemon xdotool xclip setxkbmap xprop "${apps[@]}"; do
  command -v "$tool" >/dev/null || { echo "selection_x11_apps: $tool is not installed"; exit 77; }
done

source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

start_xvfb
setxkbmap -layout us,ru
[[ $("$group_probe") == "English (US)" ]] || fail "setxkbmap did not set up the US layout first"
# The applications keep their settings, drafts and profiles in the scratch
# folder, and find a session bus (gnome-text-editor needs one).
export HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
start_dbus
openbox >"$work/wm.log" 2>&1 &
pids+=($!)
wm_running() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
wait_for 10 wm_running || fail "openbox did not start: $(cat "$work/wm.log")"

printf '<!doctype html><meta charset=utf-8><title>area</title>%s\n' \
  '<textarea autofocus rows=8 cols=100 spellcheck=false></textarea>' >"$work/area.html"
mkdir -p "$work/firefox"
cat >"$work/firefox/user.js" <<'EOF'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.sessionstore.resume_from_crash", false);
EOF

# xclip waits for ever for an owner that does not answer, and Writer at
# times leaves a request unanswered (seen as it gives PRIMARY up and takes
# it again): each read is given a few seconds; the waits around it ask again.
primary() { timeout 3 xclip -selection primary -o 2>/dev/null; }
primary_is() { [[ $(primary) == "$1" ]]; }
# What is selected: PRIMARY, but in Writer, which sets PRIMARY when a
# selection appears and not as it changes, what the copy key copies.
clipboard_is() { [[ $(timeout 3 xclip -selection clipboard -o 2>/dev/null) == "$1" ]]; }
selected_is() {
  if [[ $app != lowriter ]]; then primary_is "$1"; return; fi
  # An empty clipboard first, so that an earlier copy cannot pass for this
  # one. Writer copies once it has handled the keys before the copy key: on
  # a loaded machine that takes seconds.
  xclip -selection clipboard -i </dev/null >/dev/null 2>&1
  xdotool key ctrl+Insert
  wait_for 10 clipboard_is "$1"
}
# The field's whole text, as select-all leaves it in PRIMARY.
field_is() { xdotool key ctrl+a; wait_for 5 primary_is "$1"; }

app_command() {
  case $1 in
    gnome-text-editor) echo gnome-text-editor --standalone ;;
    mousepad) echo mousepad --disable-server ;;
    kwrite) echo kwrite "$work/kwrite.txt" ;;
    firefox-esr) echo firefox-esr --no-remote --profile "$work/firefox" "file://$work/area.html" ;;
    chromium) echo chromium --no-sandbox --no-first-run --disable-gpu --password-store=basic \
                --user-data-dir="$work/chromium" --app="file://$work/area.html" ;;
    # Its GTK 3 front-end (libreoffice-gtk3), as on a desktop: with the
    # plain X11 one the program refuses (docs/repair-key.md).
    lowriter) echo env SAL_USE_VCLPLUGIN=gtk3 lowriter --norestore --nologo \
                "-env:UserInstallation=file://$work/libreoffice" ;;
  esac
}

# Each application in a process group of its own (setsid), ended whole, its
# helpers (soffice.bin, a browser's processes) too, before the next starts.
stop_app() {
  kill -KILL -- "-$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

start_app() {
  local app=$1
  # shellcheck disable=SC2046  # the words of the command
  setsid $(app_command "$app") >"$work/$app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  trap 'stop_app; cleanup' EXIT
  # Ready when what is typed comes back selected from the field.
  field_ready() {
    local window
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tail -1) || true
    [[ -n $window ]] || window=$(xdotool getwindowfocus 2>/dev/null) || return 1
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 ready
    xdotool key ctrl+a
    wait_for 1 primary_is ready || return 1
    # Writer's first copy sets up its clipboard and takes seconds on a
    # loaded machine: made here, not in the first case.
    [[ $app != lowriter ]] || selected_is ready
  }
  wait_for 90 field_ready || fail "$app: no text field took the keys: $(tail -5 "$work/$app.log")"
}

# The text as the field shows it, "|" made a line break: Writer capitalises
# the first letter of the text as it is typed.
shown() {
  local text=${1//|/$'\n'}
  [[ $app != lowriter ]] || text=${text^}
  printf '%s' "$text"
}

# One case: type $typed ("|" for a line break), press $keys, run the program
# $presses times; it must exit $status with a message matching $message
# (none when empty), leave $selected selected (when it exits 0) and the
# field holding $expected.
run_case() {
  "$group_probe" 0 >/dev/null
  xdotool key ctrl+a BackSpace
  local first=1 line
  while IFS= read -r -d '|' line; do
    ((first)) || xdotool key Return
    first=0
    xdotool type --delay 5 "$line"
  done <<<"$typed|"
  # The field has taken every key once select-all finds the whole text.
  field_is "$(shown "$typed")" || fail "$app, $name: the field did not take '$typed'"
  xdotool key End $keys
  local selection=${wanted//|/$'\n'}
  [[ $keys != ctrl+a ]] || selection=$(shown "$wanted")
  [[ -z $keys ]] || wait_for 5 selected_is "$selection" || fail "$app, $name: '$keys' did not select '$wanted'"
  local status=0 press keys_sent
  : >"$work/messages"
  for ((press = 1; press <= presses; press++)); do
    ((press == 1)) || wait_for 5 selected_is "$first_repair" ||
      fail "$app, $name: the first repair was not left selected (exit status $status): $(cat "$work/messages")"
    status=0
    keys_sent=$(env "${run_env[@]}" "$key_counter" "$program" 2>>"$work/messages") || status=$?
    ((keys_sent <= max_keys)) || fail "$app, $name: the program pressed $keys_sent keys, more than $max_keys"
  done
  local said
  said=$(cat "$work/messages")
  [[ $status == "$want_status" ]] || fail "$app, $name: exit status $status, not $want_status: $said"
  if [[ -z $message ]]; then [[ -z $said ]] || fail "$app, $name: unexpected message: $said"
  else [[ $said =~ $message ]] || fail "$app, $name: the message '$said' does not say '$message'"; fi
  if [[ $want_status == 0 ]]; then
    local left=${selected//|/$'\n'}
    [[ $selected != "$expected" ]] || left=$(shown "$selected")
    wait_for 5 selected_is "$left" || fail "$app, $name: '$selected' is not left selected"
  fi
  field_is "$(shown "$expected")" || fail "$app, $name: the field holds '$(primary)', not '$expected'"
  echo "ok: $app, $name ($keys_sent keys pressed by the program)"
}

# The cases every editor must pass, columns apart by "^" ("|" is a line
# break): name ^ typed ^ keys ^ selected by them ^ presses ^ the first
# press's repair ^ left selected ^ the field's text afterwards
cases='
nothing selected^я купил ghjlerns^^^1^^я купил продукты^я купил продукты
a word inside a line^ки ghbdtn и^Left Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left^ghbdtn^1^^привет^ки привет и
a word selected the other way^ки ghbdtn и^Home Right Right Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right^ghbdtn^1^^привет^ки привет и
two lines^ghbdtn|vbh^ctrl+a^ghbdtn|vbh^1^^привет|мир^привет|мир
the second press undoes^ки ghbdtn и^Left Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left^ghbdtn^2^привет^ghbdtn^ки ghbdtn и
'

# A window that has not copied within a moment is probed (Shift+Left, then
# Shift+Right), and the probe must leave a selection as it was wherever its
# cursor is: at its left end, at its right end, at the text's start (where
# Shift+Left cannot move it). TAVRIMO_SELECTION_PROBE_AT_ONCE sends the
# probe with the copy key, as to a slow window, so that every row tries it.
probe_cases='
nothing selected^я купил ghjlerns^^^1^^я купил продукты^я купил продукты
a word inside a line^ки ghbdtn и^Left Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left^ghbdtn^1^^привет^ки привет и
a word selected the other way^ки ghbdtn и^Home Right Right Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right^ghbdtn^1^^привет^ки привет и
a word at the start of the text, selected leftwards^ghbdtn и^Left Left shift+Home^ghbdtn^1^^привет^привет и
'

# Four lines, 226 characters: more than the program selects key by key,
# each line short enough not to wrap.
long_typed='dtxthjv vs ljkuj uekzkb gj cnfhjve gfhre gjnjv gjikb ljvjq|b gbkb ujhzxbq xfq c dfhtymtv b gbhjufvb f gjnjv cvjnhtkb|abkmv j ljkujv genb ljvjq dthyekbcm gjplyj yjxm. pfdnhf|ecnfkst b cxfcnkbdst vs ecyekb ,scnhj b cgjrjqyj ljvf'
long_repair='вечером мы долго гуляли по старому парку потом пошли домой|и пили горячий чай с вареньем и пирогами а потом смотрели|фильм о долгом пути домой вернулись поздно ночью завтра|усталые и счастливые мы уснули быстро и спокойно дома'

for app in "${apps[@]}"; do
  start_app "$app"
  while IFS='^' read -r name typed keys wanted presses first_repair selected expected; do
    [[ -n $name ]] || continue
    # A few chords each: the copy key, the paste key, Shift+Home and a few
    # Shift+Left or Right, with their modifiers.
    want_status=0 message= max_keys=40 run_env=()
    run_case
  done <<<"$cases"
  # Writer's selection is read by its copy key alone, and kwrite always
  # answers the copy key (with the line when nothing is selected): neither
  # is probed.
  if [[ $app != lowriter && $app != kwrite ]]; then
    while IFS='^' read -r name typed keys wanted presses first_repair selected expected; do
      [[ -n $name ]] || continue
      name="probed at once, $name" want_status=0 message= max_keys=40 run_env=(TAVRIMO_SELECTION_PROBE_AT_ONCE=1)
      run_case
    done <<<"$probe_cases"
  fi
  if [[ $app != lowriter ]]; then  # Writer corrects words as they are typed
    name='four long lines' typed=$long_typed keys=ctrl+a wanted=$long_typed presses=1 first_repair=
    selected=$long_repair expected=$long_repair want_status=0 message= max_keys=40 run_env=()
    run_case
  fi
  stop_app
done
