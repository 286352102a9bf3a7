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
# Clipboards that fight back come from OWNER-TOOL (x11_clipboard_owner.cpp):
# an owner that drips its data or dawdles over 30 formats, a clipboard
# manager, a program that steals the clipboard; and runs killed half way.
# The terminals (xterm, rxvt-unicode, xfce4-terminal) are started once each
# and given one command line a case.
#
# Usage: selection_x11.sh PROGRAM GROUP-PROBE OWNER-TOOL [WINDOW-MANAGER]
# Starts its own X server on a free display, with a US and a Russian layout,
# and stops everything it started, also on failure.
set -euo pipefail
export LC_ALL=C.UTF-8
program=$1
group_probe=$2
owner_tool=$3
window_manager=${4:-}

for tool in Xvfb xdotool xclip setxkbmap xprop zenity kdialog xterm urxvt xfce4-terminal bash cmp $window_manager; do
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

# Starts OWNER-TOOL with the arguments given and waits until it says ready.
start_owner() {
  "$owner_tool" "$@" >"$work/owner.out" 2>&1 &
  owner_pid=$!
  pids+=("$owner_pid")
  wait_for 10 grep -q ready "$work/owner.out" || fail "x11_clipboard_owner $1 did not start"
}
stop_owner() {
  [[ -n ${owner_pid:-} ]] || return 0
  kill "$owner_pid" 2>/dev/null || true
  wait "$owner_pid" 2>/dev/null || true
  owner_pid=
}
printf 'saved words' >"$work/text.bin"

set_clipboard() {  # none | image | rich | huge | text | formats | drip | slow | manager | steal
  case $1 in
    none) return ;;
    drip) start_owner drip "saved words"; return ;;
    slow) start_owner slow 30; return ;;
    formats) start_owner formats text/plain="$work/text.bin" text/html="$work/rich.bin" \
               image/png="$work/image.bin"; return ;;
    manager|steal)
      xclip -selection clipboard -i "$work/text.bin" 2>/dev/null
      if [[ $1 == manager ]]; then start_owner manager; else start_owner steal "$steal_at" STOLEN; fi
      wait_for 5 xclip -selection clipboard -o >/dev/null 2>&1 || fail "xclip did not take the clipboard"
      return ;;
    text) xclip -selection clipboard -i "$work/text.bin" 2>/dev/null ;;
    image) xclip -selection clipboard -t image/png -i "$work/image.bin" 2>/dev/null ;;
    huge) xclip -selection clipboard -t image/png -i "$work/huge.bin" 2>/dev/null ;;
    rich) xclip -selection clipboard -t text/html -i "$work/rich.bin" 2>/dev/null ;;
  esac
  wait_for 5 xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1 || fail "xclip did not take the clipboard"
}

clipboard_is() { [[ $(xclip -selection clipboard -o 2>/dev/null) == "$1" ]]; }

check_clipboard() {  # as set_clipboard
  case $1 in
    none|drip|slow) return ;;
    # The clipboard newer than the run stays; the manager's copy of the
    # saved text comes back.
    steal) wait_for 5 clipboard_is STOLEN || fail "$name: the stolen clipboard was overwritten"; return ;;
    text|manager) wait_for 5 clipboard_is "saved words" || fail "$name: the clipboard did not come back"; return ;;
    formats)
      local type file
      for type in text/plain=text text/html=rich image/png=image; do
        file=${type#*=}; type=${type%=*}
        xclip -selection clipboard -o -t "$type" >"$work/clipboard.after" || fail "$name: the clipboard lost $type"
        cmp -s "$work/clipboard.after" "$work/$file.bin" || fail "$name: the clipboard's $type came back changed"
      done
      return ;;
  esac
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
  [[ $app != password ]] || rm -f "$XDG_RUNTIME_DIR/tavrimo-fix-selection.last"
  case $app in
    zenity) zenity --entry --title=case --text=case >"$work/out" 2>"$work/app.log" & ;;
    password) zenity --password --title=case >"$work/out" 2>"$work/app.log" & ;;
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
      elif [[ $app == password ]]; then
        xdotool key ctrl+a  # a password entry tells nobody what is selected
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
  presses_kill=-
  if [[ $presses == kill:* ]]; then
    presses_kill=${presses#kill:}
    presses=1
  fi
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
  # Stopped by a thief or killed: the text as it was, or repaired.
  [[ $clipboard != steal && $presses_kill == - ]] || expected_or=$typed
  for ((press = 1; press <= presses; press++)); do
    # A second press comes once the first one's result is selected.
    ((press == 1)) || wait_for 5 primary_is "$first" || fail "$name: the first repair was not left selected"
    status=0
    if [[ $presses_kill == - ]]; then
      # A run that hangs (an owner that never finishes) ends the case here.
      local probe_env=()
      [[ $clipboard != steal ]] || probe_env=(TAVRIMO_SELECTION_PROBE_AT_ONCE=1)
      timeout 20 env "${probe_env[@]}" "$program" 2>>"$work/program.log" || status=$?
      ((status != 124)) || fail "$name: the run did not end within 20 s"
    else
      # Killed with SIGKILL when the clipboard is first taken (a moment
      # told by the X server), or that many milliseconds in.
      "$program" 2>>"$work/program.log" &
      local run=$!
      if [[ $presses_kill == taken ]]; then wait_for 5 eval '! clipboard_is "saved words"' || true
      else sleep "0.0$presses_kill"; fi
      kill -9 "$run" 2>/dev/null || true
      wait "$run" 2>/dev/null || true
      status=-
    fi
  done
  [[ $want_status == - || $status == - || $status == "$want_status" ]] || fail "$name: exit status $status, not $want_status: $(cat "$work/program.log")"
  # Refused for its size, or for its time when the machine is slow to send it.
  [[ $clipboard != huge ]] || grep -q 'larger than 64 MiB\|1.5 s' "$work/program.log" ||
    fail "$name: the refusal does not say why: $(cat "$work/program.log")"
  [[ $clipboard != drip && $clipboard != slow ]] || grep -q '1.5 s' "$work/program.log" ||
    fail "$name: the refusal does not say why: $(cat "$work/program.log")"
  if [[ $app != xterm && $want_status == 0 ]]; then
    # The repair; only the part that was selected when that was a part.
    local selected=$expected
    [[ $select == last:* ]] && selected=$first
    wait_for 5 primary_is "$selected" || fail "$name: '$selected' is not left selected"
  fi
  [[ $layout == - || $("$group_probe") == "$layout" ]] || fail "$name: the active layout is $("$group_probe"), not $layout"
  check_clipboard "$clipboard"
  stop_owner
  [[ $app != password || ! -e "$XDG_RUNTIME_DIR/tavrimo-fix-selection.last" ]] ||
    fail "$name: the text of a password field was kept for an undo"

  xdotool key Return
  wait_for 10 test ! -e "/proc/$pid" -o -s "$work/out" || true
  wait "$pid" 2>/dev/null || true
  local got
  got=$(head -1 "$work/out" 2>/dev/null || true)
  # A thief's text pasted in place of the selection is reported, with the
  # text it replaced.
  [[ $got != STOLEN* ]] || { [[ $status == 1 ]] && grep -qF "$typed" "$work/program.log"; } ||
    fail "$name: the stolen clipboard was pasted, unreported: $(cat "$work/program.log")"
  [[ $got == "$expected" || $got == "$expected_or" || $got == STOLEN* ]] || fail "$name: $app returned '$got', not '$expected'"
  [[ ! -e "$work/interrupted" ]] || fail "$name: the shell in xterm was interrupted"
  echo "ok: $name"
  : >"$work/program.log"
}

# presses_kill: - to let each run end, or when to kill it (taken, or a
#   number of milliseconds).
# name | app | typed | select | extra | clipboard | presses | status | first | expected | layout
presses_kill=-
# The clipboard's fifth owner in a run over a selection: the run (empty),
# the window's copy, the run (empty) and the window's copy again (the check
# after the probe), the run (the repair). The steal case has the window
# probed every time (TAVRIMO_SELECTION_PROBE_AT_ONCE), as a slow window is,
# so that the count does not hang on how fast the window copies.
steal_at=5
cases='
an owner that drips its data: the run stops in time|zenity|ghbdtn vbh|all||drip|1|1||ghbdtn vbh|English (US)
thirty slow formats: the run stops in time|kdialog|ghbdtn vbh|all||slow|1|1||ghbdtn vbh|English (US)
text, HTML and an image all come back|zenity|ghbdtn vbh|all||formats|1|0||привет мир|Russian
a clipboard manager copying every change|zenity|ghbdtn vbh|all||manager|1|0||привет мир|Russian
a program taking the clipboard during the run|zenity|ghbdtn vbh|all||steal|1|-||привет мир|-
killed once it took the clipboard|zenity|ghbdtn vbh|all||text|kill:taken|-||привет мир|-
killed 10 ms in|kdialog|ghbdtn vbh|all||text|kill:10|-||привет мир|-
killed 15 ms in|zenity|ghbdtn vbh|all||text|kill:15|-||привет мир|-
a password field keeps nothing|password|ghbdtn|all||none|1|-||ghbdtn|-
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
  [[ -n "$name" && -z ${ONLY_TERMINALS:-} ]] || continue
  # The attacks run once, with the window manager: without one they have
  # failed under load (a steal or a kill that lands elsewhere), not yet
  # understood.
  if [[ -z "$window_manager" ]] && [[ $clipboard == @(drip|slow|formats|manager|steal) || $presses == kill:* ]]; then
    continue
  fi
  # A clipboard manager that copies every change races the run's last steps
  # on a loaded machine: its late copy of the repair or of the window's copy
  # can land after the saved clipboard was given back (seen once in a clean
  # run at a load of 4). Until that is settled the case runs only when asked
  # for, so that it does not make the suite fail by chance.
  if [[ $clipboard == manager && -z ${TAVRIMO_TEST_CLIPBOARD_MANAGER:-} ]]; then
    echo "skipped (set TAVRIMO_TEST_CLIPBOARD_MANAGER=1 to run it): $name"
    continue
  fi
  run_case
done <<<"$cases"

# ---- Terminals ---------------------------------------------------------------
# Each terminal runs bash once; each case is one command line. The screen is
# cleared for every line and shows an older output line first:
#   row 0: ghbdtn vbh        (output, selectable like any other)
#   row 1: what is typed     (readline, no prompt)
# A cell's place comes from the size hints the terminal gives its window
# manager (base size and increments: xterm, rxvt-unicode, VTE).
start_terminal() {
  local loop="trap 'echo INT >>$work/interrupted' INT; while :; do clear; echo 'ghbdtn vbh'; line=;
    read -r -e line; printf '%s\n' \"\$line\" >>$work/term.out; done"
  case $term in
    xterm) xterm -geometry 60x6+0+0 -e bash --norc --noprofile -c "$loop" >"$work/app.log" 2>&1 & ;;
    urxvt) urxvt -geometry 60x6+0+0 -e bash --norc --noprofile -c "$loop" >"$work/app.log" 2>&1 & ;;
    xfce4-terminal) xfce4-terminal --disable-server --hide-menubar --hide-toolbar --hide-scrollbar \
                      --geometry 60x6+0+0 -x bash --norc --noprofile -c "$loop" >"$work/app.log" 2>&1 & ;;
  esac
  term_pid=$!
  pids+=("$term_pid")
  term_window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$term_pid" | head -1) ||
    fail "$term did not show a window: $(cat "$work/app.log")"
  local hints
  hints=$(xprop -id "$term_window" WM_NORMAL_HINTS)
  read -r cell_w cell_h < <(sed -n 's/.*resize increment: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' <<<"$hints")
  read -r base_w base_h < <(sed -n 's/.*base size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' <<<"$hints")
  [[ -n $cell_w && -n $base_w ]] || fail "$term gives no size hints: $hints"
  # The border is even; a scrollbar (rxvt-unicode) takes the rest on the left.
  local width
  width=$(xwininfo -id "$term_window" | sed -n 's/ *Width: //p')
  text_x=$((base_w - (width - base_w) % cell_w - base_h / 2))
  ((text_x >= base_h / 2)) || text_x=$((base_h / 2))
  text_y=$((base_h / 2))
  lines=0
}

# Clicks COUNT times on cell COLUMN ROW until the primary selection is
# TEXT: the first clicks may come before the text is shown.
select_cell() {
  local attempt
  for attempt in 1 2 3; do
    xdotool mousemove --window "$term_window" $((text_x + $2 * cell_w + cell_w / 2)) \
      $((text_y + $3 * cell_h + cell_h / 2)) click --repeat "$1" --delay 40 1
    # Longer than a double click takes, so that the next clicks start anew.
    wait_for 1 primary_is "$4" && return
  done
  return 1
}

# select: fresh (double-click the word just typed), old-word (double-click
# the output's first word, then type), old-line (triple-click the output
# line, then type), none (the primary selection is another program's).
# status: what the program must return; expected: the command line after.
run_terminal_case() {
  if [[ -n "$window_manager" ]]; then xdotool windowactivate --sync "$term_window"
  else xdotool mousemove --window "$term_window" 1 1; xdotool windowfocus --sync "$term_window"; fi
  set_clipboard text
  case $select in
    fresh)
      xdotool type --delay 2 "$typed"
      # Until readline has shown it (the click may come first).
      select_cell 2 1 1 "$typed" || fail "$term/$name: the word typed was not selected" ;;
    old-word|old-line)
      local clicks=2 want=ghbdtn
      [[ $select == old-line ]] && clicks=3 want="ghbdtn vbh"
      select_cell $clicks 1 0 "$want" ||
        fail "$term/$name: the output was not selected: $(xclip -selection primary -o 2>&1)"
      xdotool type --delay 2 "$typed" ;;
    none)
      xdotool type --delay 2 "$typed"
      printf elsewhere | xclip -selection primary -i 2>/dev/null ;;
  esac
  local status=0
  timeout 20 "$program" 2>>"$work/program.log" || status=$?
  [[ $status == "$want_status" ]] || fail "$term/$name: exit status $status, not $want_status: $(cat "$work/program.log")"
  ((status == 0)) || grep -q . "$work/program.log" || fail "$term/$name: the refusal says nothing"
  check_clipboard text
  xdotool key Return
  lines=$((lines + 1))
  wait_for 10 eval '(($(wc -l <"$work/term.out" 2>/dev/null || echo 0) >= lines))' ||
    fail "$term/$name: the command line never came back"
  local got
  got=$(tail -1 "$work/term.out")
  [[ $got == "$expected" ]] || fail "$term/$name: the command line is '$got', not '$expected'"
  [[ ! -e "$work/interrupted" ]] || fail "$term/$name: the shell was interrupted"
  echo "ok: $term: $name (exit $status)"
  : >"$work/program.log"
}

# term | name | typed | select | status | expected
terminal_cases='
xterm|the word just typed, selected: nothing places it|ghbdtn|fresh|1|ghbdtn
xterm|a word of older output selected, then typing|ntcn|old-word|1|ntcn
xterm|an older line selected, then a command typed|rm -i /home/user/important.txt|old-line|1|rm -i /home/user/important.txt
urxvt|the word just typed, selected: nothing places it|ghbdtn|fresh|1|ghbdtn
urxvt|a word of older output selected, then typing|ntcn|old-word|1|ntcn
urxvt|an older line selected, then a command typed|rm -i /home/user/important.txt|old-line|1|rm -i /home/user/important.txt
xfce4-terminal|the word just typed, selected|ghbdtn|fresh|0|привет
xfce4-terminal|a word of older output selected, then typing|ntcn|old-word|1|ntcn
xfce4-terminal|an older line selected, then a command typed|rm -i /home/user/important.txt|old-line|1|rm -i /home/user/important.txt
xfce4-terminal|nothing selected here|ghbdtn|none|1|ghbdtn
'
: >"$work/term.out"
term=
while IFS='|' read -r case_term name typed select want_status expected; do
  [[ -n "$case_term" ]] || continue
  if [[ $case_term != "$term" ]]; then
    [[ -z "$term" ]] || { kill "$term_pid" 2>/dev/null || true; wait "$term_pid" 2>/dev/null || true; }
    term=$case_term
    : >"$work/term.out"
    start_terminal
  fi
  run_terminal_case
done <<<"$terminal_cases"
