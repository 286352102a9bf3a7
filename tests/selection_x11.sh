#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection as a person uses it on X11, with programs nobody here
# wrote: a GTK entry (zenity --entry), a Qt entry (kdialog --inputbox) and a
# terminal (xterm running bash, whose trap writes down any interrupt). Each
# case types garbled text with xdotool, selects it or not, runs the program
# (once, or twice to undo), confirms, and compares what the application
# returns; also that the repair is left selected, the keyboard layout
# switched, and the clipboard given back byte for byte.
#
# Usage: selection_x11.sh PROGRAM GROUP-PROBE [WINDOW-MANAGER]
# Starts its own X server on a free display, with a US and a Russian layout,
# and stops everything it started, also on failure.
set -euo pipefail
export LC_ALL=C.UTF-8
program=$1
group_probe=$2
window_manager=${3:-}

for tool in Xvfb xdotool xclip setxkbmap xprop zenity kdialog xterm bash cmp $window_manager; do
  command -v "$tool" >/dev/null || { echo "selection_x11: $tool is not installed"; exit 77; }
done

source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

# ---- X server ----------------------------------------------------------------
start_xvfb
setxkbmap -layout us,ru
[[ $("$group_probe") == "English (US)" ]] || fail "setxkbmap did not set up the US layout first"
# No session bus, so no notifications; a runtime folder of the test's own for
# the state the second press reads.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if [[ -n "$window_manager" ]]; then
  "$window_manager" >"$work/wm.log" 2>&1 &
  pids+=($!)
  wm_running() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
  wait_for 10 wm_running || fail "$window_manager did not start: $(cat "$work/wm.log")"
fi

# ---- Clipboards to give back -------------------------------------------------
# 600 KB of random bytes as an image (more than one request can carry, so
# both ways go in INCR pieces), and rich text with its plain twin absent.
head -c 600000 /dev/urandom >"$work/image.bin"
printf '<p><b>Жирный</b> and <i>italic</i></p>\r\n' >"$work/rich.bin"
# More than the program copies of one format (64 MiB): the run refuses and
# leaves the clipboard as it was.
head -c $((65 << 20)) /dev/zero >"$work/huge.bin"

set_clipboard() {  # none | image | rich | huge
  case $1 in
    none) return ;;
    image) xclip -selection clipboard -t image/png -i "$work/image.bin" 2>/dev/null ;;
    huge) xclip -selection clipboard -t image/png -i "$work/huge.bin" 2>/dev/null ;;
    rich) xclip -selection clipboard -t text/html -i "$work/rich.bin" 2>/dev/null ;;
  esac
  wait_for 5 xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1 || fail "xclip did not take the clipboard"
}

check_clipboard() {  # none | image | rich | huge
  [[ $1 == none ]] && return
  local type=image/png
  [[ $1 == rich ]] && type=text/html
  xclip -selection clipboard -o -t "$type" >"$work/clipboard.after" || fail "$name: the clipboard lost $type"
  cmp -s "$work/clipboard.after" "$work/$1.bin" || fail "$name: the clipboard's $type came back changed"
}

primary_is() { [[ $(xclip -selection primary -o 2>/dev/null) == "$1" ]]; }

# ---- One case ----------------------------------------------------------------
# app: zenity, kdialog or xterm.
# select: all (Ctrl+A; a triple click in xterm), none, stale (select all,
#   then End and type $extra: the toolkit keeps the old PRIMARY), or last:N
#   (the last N characters, which are $extra; $first is their repair).
# presses: how often the program runs, one after the other, or together:N
#   (N runs started at once; then $first is the other result allowed).
# status: what it must return (- for any).
# expected: what the application returns; layout: the active layout after.
run_case() {
  "$group_probe" 0 >/dev/null
  rm -f "$work/out" "$work/interrupted"
  case $app in
    zenity) zenity --entry --title=case --text=case >"$work/out" 2>"$work/app.log" & ;;
    kdialog) kdialog --title case --inputbox case >"$work/out" 2>"$work/app.log" & ;;
    xterm)
      xterm -geometry 80x5+0+0 -e bash --norc --noprofile -c \
        "trap 'echo INT >>$work/interrupted' INT; PS1=; read -r -e line; printf '%s\n' \"\$line\" >$work/out" \
        2>"$work/app.log" & ;;
  esac
  local pid=$!
  pids+=("$pid")
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1) ||
    fail "$name: $app did not show a window: $(cat "$work/app.log")"
  if [[ -n "$window_manager" ]]; then xdotool windowactivate --sync "$window"
  else xdotool windowfocus --sync "$window"; fi

  xdotool type --delay 2 "$typed"
  set_clipboard "$clipboard"
  case $select in
    all|stale)
      if [[ $app == xterm ]]; then
        xdotool mousemove --window "$window" 5 8 click --repeat 3 --delay 40 1
        wait_for 5 primary_is "$typed" || fail "$name: the triple click selected no line"
      else
        xdotool key ctrl+a
        wait_for 5 primary_is "$typed" || fail "$name: Ctrl+A selected nothing"
      fi
      if [[ $select == stale ]]; then xdotool key End; xdotool type --delay 2 "$extra"; fi ;;
    last:*)  # the last N characters, with Shift+Left
      local keys=() i
      for ((i = 0; i < ${select#last:}; i++)); do keys+=(shift+Left); done
      xdotool key "${keys[@]}"
      wait_for 5 primary_is "$extra" || fail "$name: Shift+Left did not select '$extra'" ;;
  esac

  local status=0 press
  if [[ $presses == together:* ]]; then
    # Started at once (a key repeating, a double launch): whichever way they
    # are taken in turn, the field holds the original or its repair, once.
    local runs=()
    for ((press = 0; press < ${presses#together:}; press++)); do
      "$program" 2>>"$work/program.log" &
      runs+=($!)
    done
    wait "${runs[@]}" || true
    presses=0
    expected_or=$first
  else
    expected_or=$expected
  fi
  for ((press = 1; press <= presses; press++)); do
    # A second press comes once the first one's result is selected.
    ((press == 1)) || wait_for 5 primary_is "$first" || fail "$name: the first repair was not left selected"
    status=0
    "$program" 2>>"$work/program.log" || status=$?
  done
  [[ $want_status == - || $status == "$want_status" ]] || fail "$name: exit status $status, not $want_status: $(cat "$work/program.log")"
  [[ $clipboard != huge ]] || grep -q 'larger than 64 MiB' "$work/program.log" ||
    fail "$name: the refusal does not say why: $(cat "$work/program.log")"
  if [[ $app != xterm && $want_status == 0 ]]; then
    # The repair; only the part that was selected when that was a part.
    local selected=$expected
    [[ $select == last:* ]] && selected=$first
    wait_for 5 primary_is "$selected" || fail "$name: '$selected' is not left selected"
  fi
  [[ $layout == - || $("$group_probe") == "$layout" ]] || fail "$name: the active layout is $("$group_probe"), not $layout"
  check_clipboard "$clipboard"

  xdotool key Return
  wait_for 10 test ! -e "/proc/$pid" -o -s "$work/out" || true
  wait "$pid" 2>/dev/null || true
  local got
  got=$(head -1 "$work/out" 2>/dev/null || true)
  [[ $got == "$expected" || $got == "$expected_or" ]] || fail "$name: $app returned '$got', not '$expected'"
  [[ ! -e "$work/interrupted" ]] || fail "$name: the shell in xterm was interrupted"
  echo "ok: $name"
  : >"$work/program.log"
}

# name | app | typed | select | extra | clipboard | presses | status | first | expected | layout
cases='
wholly garbled Russian, selected|zenity|ghbdtn vbh|all||image|1|0||привет мир|Russian
wholly garbled English, selected|kdialog|руддщ цщкдв|all||rich|1|0||hello world|English (US)
partly garbled, nothing selected|zenity|я купил ghjlerns и пошел домой|none||rich|1|0||я купил продукты и пошел домой|Russian
partly garbled, nothing selected|kdialog|Ghbdtn, rfr ltkf? всё хорошо|none||image|1|0||Привет, как дела, всё хорошо|Russian
a selection left in PRIMARY is not taken|kdialog|ghbdtn|stale| vbh|none|1|0||привет мир|Russian
a selection left in PRIMARY is not taken|zenity|ghbdtn|stale| vbh|none|1|0||привет мир|Russian
a second press brings the original back|zenity|ghbdtn vbh|all||image|2|0|привет мир|ghbdtn vbh|English (US)
a second press brings the original back|kdialog|руддщ|none||none|2|0|hello|руддщ|Russian
correct text converted when asked|zenity|hello world|all||none|1|0||руддщ цщкдв|Russian
ten presses at once|zenity|ghbdtn vbh|all||image|together:10|-|ghbdtn vbh|привет мир|-
a word at the end of a line|zenity|ok ghbdtn|last:6|ghbdtn|none|1|0|привет|ok привет|Russian
a word after a longer text|kdialog|Hello, world and ntcn|last:4|ntcn|none|1|0|тест|Hello, world and тест|Russian
a clipboard too large to keep is left alone|zenity|ghbdtn vbh|all||huge|1|1||ghbdtn vbh|English (US)
xterm tells nothing that places its selection: nothing typed|xterm|ghbdtn vbh|all||rich|1|1||ghbdtn vbh|English (US)
terminal, nothing selected: nothing typed|xterm|ghbdtn|none||image|1|1||ghbdtn|English (US)
'
while IFS='|' read -r name app typed select extra clipboard presses want_status first expected layout; do
  [[ -n "$name" ]] || continue
  run_case
done <<<"$cases"
