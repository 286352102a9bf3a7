#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The clipboard shortcut of the README, end to end on a real X server: text
# typed on the wrong layout goes onto the clipboard, the pipeline repairs it
# there, and reading the clipboard back gives the repaired text.
# Usage: clipboard_test.sh PATH-TO-tavrimo-fix
set -euo pipefail
fix=$(realpath "$1")
for tool in Xvfb xclip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (see tools/packages-test.txt)"; exit 1; }
done

# xclip -i stays behind to serve the selection; it ends with the server.
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"
start_xvfb

# xclip -i returns before its background copy owns the selection, so a read
# just after it may still see the old text: wait (up to 5 s) for the text we
# expect, and show what was there when it never came.
wait_for_clipboard() {  # wait_for_clipboard TEXT
  local got
  for _ in $(seq 1 50); do
    got=$(xclip -o -selection clipboard 2>/dev/null || true)
    [[ $got == "$1" ]] && return 0
    sleep 0.1
  done
  echo "FAIL: the clipboard holds '$got', wanted '$1'"
  exit 1
}

check() {  # check TYPED WANTED [OPTION...]
  local typed=$1 wanted=$2
  shift 2
  printf '%s' "$typed" | xclip -i -selection clipboard
  wait_for_clipboard "$typed"
  # The pipeline as a keyboard shortcut runs it, through sh -c.
  sh -c "xclip -o -selection clipboard | '$fix' $* | xclip -i -selection clipboard"
  wait_for_clipboard "$wanted"
}
check ghbdtn привет
check 'Ghbdtn? Rfr ltkf&' 'Привет, Как дела?'
check 'руддщб цщкдв' 'hello, world' -l
# The shortcut as the README binds it: the automatic mode, both ways in one text.
check 'Ghbdtn? Я купил ноутбук, руддщ' 'Привет, Я купил ноутбук, hello' --auto
echo "all passed on $DISPLAY"
