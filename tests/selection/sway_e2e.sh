#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection on a wlroots compositor: a headless sway of the
# test's own (its own runtime folder and configuration) with the
# applications people use there, each started once: a GTK 3 text field
# (gtk_entry.py, which prints its text and selection at every change),
# GNOME's text editor (GTK 4), KDE's kwrite, and two terminals, foot and
# konsole, running a shell whose `trap` proves that no interrupt arrived.
# In foot, text is typed with wtype and selected with foot's own search
# (Ctrl+Shift+R: headless sway has no pointer to select with); what the
# shell reads on Return is compared. The editors' text is read by selecting
# all of it and copying. The clipboard holds text, HTML and an image at
# once, and must hold the same bytes in every format after each run.
#
# Usage: sway_e2e.sh PROGRAM WAYLAND_CLIPBOARD WAYLAND_KEYS (the test's
# multi-format clipboard and its keyboard). Exit 77 when sway, foot, wtype,
# wl-clipboard, an editor, konsole or GTK 3's introspection data for python3
# is missing.
set -u
program=$(realpath "$1")
clip=$(realpath "$2")
keys=$(realpath "$3")
for tool in sway swaymsg foot wtype wl-copy wl-paste gnome-text-editor kwrite konsole; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
here=$(dirname "$(realpath "$0")")
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "SKIP: gir1.2-gtk-3.0 is not installed"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
mkdir -m 700 "$work/run"
sway_pid=""
cleanup() {
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# sway refuses to run as root: then it runs as nobody, and the test's
# programs, as root, still reach its socket.
as_sway_user=()
if [ "$(id -u)" = 0 ]; then
    chown nobody "$work/run"
    as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
cat > "$work/sway.conf" <<'CONF'
xwayland disable
input type:keyboard xkb_layout us,ru
default_border none
CONF
export XDG_RUNTIME_DIR="$work/run"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
HOME="$work" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_sway_user[@]}" sway -c "$work/sway.conf" > "$work/sway.log" 2>&1 &
sway_pid=$!

# Waits up to 10 s for a command to succeed; wait_long, up to 60 s (an
# application's first start on a busy machine).
wait_for() {
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
wait_long() {
    for _ in $(seq 1200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
wait_for sh -c 'ls "$XDG_RUNTIME_DIR"/wayland-* && ls "$XDG_RUNTIME_DIR"/sway-ipc.*' ||
    { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n1)")
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.* | head -n1)
export HOME="$work" LANG=C.UTF-8
# A keyboard that stays: headless sway has none, and a window only takes
# keys from a keyboard it knew before they were sent.
wtype -s 600000 &
keyboard_pid=$!
trap 'kill $keyboard_pid 2>/dev/null; cleanup' EXIT

# Whether the window with app_id $1 has the keyboard focus: keys sent
# before it has go to no one.
focused_app() {
    swaymsg -t get_tree -r | /usr/bin/python3 -c '
import json, sys
def focused(node):
    if node.get("focused"):
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = focused(child)
        if found:
            return found
node = focused(json.load(sys.stdin))
sys.exit(0 if node and node.get("app_id") == sys.argv[1] else 1)' "$1"
}

# Starts foot with a shell that reads one line into $work/line, and notes
# an interrupt in $work/interrupted.
# Any arguments are printed first, a line each, as earlier output.
start_terminal() {
    rm -f "$work/line" "$work/interrupted"
    foot sh -c "[ \$# = 0 ] || printf '%s\\n' \"\$@\"; trap 'echo INT >> $work/interrupted' INT; read -r line; printf %s \"\$line\" > $work/line" sh "$@" \
        > "$work/foot.log" 2>&1 &
    terminal_pid=$!
    wait_for focused_app foot || { echo "foot did not start"; cat "$work/foot.log"; exit 1; }
}
finish_terminal() {
    wtype -k Return
    wait_for test -e "$work/line" || fail "the shell read no line"
    wait "$terminal_pid" 2>/dev/null
}
# Selects TEXT on the terminal's screen with foot's search, and waits until
# foot has made it the primary selection, as it does when a search ends. A
# search typed before the terminal has drawn the echo of the text finds
# nothing; only then is it started again.
select_on_screen() {
    for _ in 1 2 3; do
        wl-copy --primary --clear
        wtype -M ctrl -M shift -k r -m shift -m ctrl
        wtype "$1"
        wtype -k Return
        wait_for primary_is "$1" && return 0
    done
    fail "could not select '$1'"
    return 1
}
primary_is() { [ "$(wl-paste --primary --no-newline 2>/dev/null)" = "$1" ]; }
run() {
    "$program" > "$work/out" 2> "$work/err"
    status=$?
}
clipboard_digest() { "$clip" dump; }
# The clipboard a browser leaves: text, HTML and an image, offered at once.
printf 'caf\xc3\xa9 <b>' > "$work/text"
printf '<b>caf\xc3\xa9</b>' > "$work/html"
printf '\x89PNG\r\n\x1a\n\x00\xff\x00' > "$work/png"
rich_clipboard() {
    "$clip" set 'text/plain;charset=utf-8' "$work/text" text/html "$work/html" image/png "$work/png"
}

# ---- A GTK 3 field: its text and selection after each press ---------------
# case|text|selection start|end|after the first press: text|start|end
entry_state() { tail -n1 "$work/entry" 2>/dev/null; }
while IFS='|' read -r case text start end wanted; do
    GDK_BACKEND=wayland /usr/bin/python3 "$here/gtk_entry.py" "$text" "$start" "$end" > "$work/entry" 2> "$work/entry.err" &
    entry_pid=$!
    wait_for focused_app gtk_entry.py || { fail "the GTK field did not start"; continue; }
    wait_for test -s "$work/entry"
    rich_clipboard
    before=$(clipboard_digest)
    first=$(entry_state)
    run
    [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
    wait_for sh -c "[ \"\$(tail -n1 '$work/entry')\" = '$wanted' ]" || fail "field: $(entry_state), wanted $wanted"
    # Pressed again at once (the undo has a time limit): the original comes
    # back, selected.
    run
    [ "$status" = 0 ] || fail "second press: exit status $status: $(cat "$work/err")"
    want_back="$text|$(cut -d'|' -f2- <<<"$wanted")"
    wait_for sh -c "[ \"\$(tail -n1 '$work/entry')\" = '$want_back' ]" ||
        fail "after the second press: $(entry_state), wanted $want_back"
    [ "$(clipboard_digest)" = "$before" ] || fail "clipboard changed: $(clipboard_digest)"
    kill "$entry_pid" 2>/dev/null
    wait "$entry_pid" 2>/dev/null
done <<'CASES'
selection typed on US keys|ghbdtn vbh|0|10|привет мир|0|10
selection typed on Russian keys|руддщ цщкдв|0|11|hello world|0|11
part of a line selected|купил ghbdtn и|6|12|купил привет и|6|12
nothing selected: the line before the cursor|купил новый iPhone и ghbitk ljvjq|33|33|купил новый iPhone и пришел домой|0|33
correct text, converted when asked|hello|0|5|руддщ|0|5
CASES

# ---- A clipboard that cannot be kept: refused, nothing changed ------------
# Its owner never hands its data over: the run ends at its deadline. A
# format over 64 MiB is not copied.
GDK_BACKEND=wayland /usr/bin/python3 "$here/gtk_entry.py" 'ghbdtn' 0 6 > "$work/entry" 2> "$work/entry.err" &
entry_pid=$!
case="a clipboard that cannot be kept"
if wait_for focused_app gtk_entry.py && wait_for test -s "$work/entry"; then
    first=$(entry_state)
    staller=$("$clip" stall image/png)
    run
    kill "$staller"
    [ "$status" = 1 ] || fail "stalled owner: exit status $status: $(cat "$work/err")"
    grep -q "in time" "$work/err" || fail "stalled owner: message: $(cat "$work/err")"
    # Reading stops at the limit, exactly: the 9 bytes of text fit in 10,
    # the 15 of HTML and the 11 of the image do not.
    rich_clipboard
    limited=$("$clip" dump 10 | cut -d' ' -f1,2 | tr '\n' ' ')
    [ "$limited" = "image/png too text/html too text/plain;charset=utf-8 9 " ] ||
        fail "a read limited to 10 bytes gave: $limited"
    # Over 64 MiB: refused, said so, or, on a machine too slow to move
    # 64 MiB within the run's deadline, stopped by that.
    head -c $((64 * 1024 * 1024 + 1)) /dev/zero > "$work/big"
    "$clip" set 'text/plain;charset=utf-8' "$work/text" image/png "$work/big"
    before=$(clipboard_digest)
    run
    [ "$status" = 1 ] || fail "65 MiB: exit status $status: $(cat "$work/err")"
    grep -q -e "larger than 64 MiB" -e "in time" "$work/err" || fail "65 MiB: message: $(cat "$work/err")"
    [ "$(clipboard_digest)" = "$before" ] || fail "65 MiB: clipboard changed: $(clipboard_digest)"
    rm -f "$work/big"
    [ "$(entry_state)" = "$first" ] || fail "field: $(entry_state), was $first"
else
    fail "the GTK field did not start"
fi
kill "$entry_pid" 2>/dev/null
wait "$entry_pid" 2>/dev/null

# ---- A selected line, both ways; the clipboard as it was; then undo -------
# case|typed|its repair|a clipboard format|its bytes (printf format)
while IFS='|' read -r case typed wanted type bytes; do
    start_terminal
    wtype "$typed"
    select_on_screen "$typed" || { finish_terminal; continue; }
    if [ "$type" = rich ]; then rich_clipboard; else printf "$bytes" | wl-copy --type "$type"; fi
    before=$(clipboard_digest)
    run
    [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
    after=$(clipboard_digest)
    [ "$after" = "$before" ] || fail "clipboard changed: was [$before], now [$after]"
    # Pressed again on what it produced: the original comes back.
    select_on_screen "$wanted" && { run; [ "$status" = 0 ] || fail "second press: status $status: $(cat "$work/err")"; }
    finish_terminal
    [ "$(cat "$work/line" 2>/dev/null)" = "$typed" ] ||
        fail "after two presses the shell read '$(cat "$work/line" 2>/dev/null)', wanted '$typed'"
    [ ! -e "$work/interrupted" ] || fail "the shell was interrupted"
done <<'CASES'
Latin keys to Cyrillic, text, HTML and an image on the clipboard|ghbdtn vbh|привет мир|rich|
Cyrillic keys to Latin, text on the clipboard|руддщ цщкдв|hello world|text/plain;charset=utf-8|caf\xc3\xa9\n
CASES

# ---- One press: what the shell reads is the repair ------------------------
case="one press"
start_terminal
wtype 'ghbdtn'
select_on_screen 'ghbdtn' && run
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
finish_terminal
[ "$(cat "$work/line" 2>/dev/null)" = "привет" ] || fail "the shell read '$(cat "$work/line" 2>/dev/null)'"

# ---- Nothing selected in a terminal: said, nothing typed ------------------
case="nothing selected in a terminal"
start_terminal
wtype 'ghbdtn'
wl-copy --clear
run
[ "$status" = 1 ] || fail "exit status $status"
grep -q "terminal" "$work/err" || fail "message: $(cat "$work/err")"
finish_terminal
[ "$(cat "$work/line" 2>/dev/null)" = "ghbdtn" ] || fail "the shell read '$(cat "$work/line" 2>/dev/null)'"
[ ! -e "$work/interrupted" ] || fail "the shell was interrupted"

# ---- An old selection on an earlier line: refused, nothing typed ----------
case="an old selection elsewhere in a terminal"
start_terminal 'ghbdtn vbh'
select_on_screen 'ghbdtn vbh'
wtype 'ls -l'
run
[ "$status" = 1 ] || fail "exit status $status: $(cat "$work/err")"
finish_terminal
[ "$(cat "$work/line" 2>/dev/null)" = "ls -l" ] || fail "the shell read '$(cat "$work/line" 2>/dev/null)'"
[ ! -e "$work/interrupted" ] || fail "the shell was interrupted"

# ---- Two lines, or a word ending an earlier line: refused -----------------
# foot's search selects a match, and Ctrl+Shift+W extends it over the line
# break to the next word.
case="two lines selected in a terminal"
start_terminal 'first ghbdtn' 'vbh second'
wtype 'ls'
selected=no
for _ in 1 2 3; do
    wl-copy --primary --clear
    wtype -M ctrl -M shift -k r -m shift -m ctrl
    wtype 'ghbdtn'
    # Once to the line's end, once over the line break to the next word.
    wtype -M ctrl -M shift -k w -m shift -m ctrl
    wtype -M ctrl -M shift -k w -m shift -m ctrl
    wtype -k Return
    wait_for primary_is "$(printf 'ghbdtn\nvbh')" && { selected=yes; break; }
done
[ "$selected" = yes ] || fail "could not select two lines: $(wl-paste --primary --no-newline | od -c | head -n3)"
run
[ "$status" = 1 ] || fail "exit status $status: $(cat "$work/err")"
grep -q "line" "$work/err" || fail "message: $(cat "$work/err")"
finish_terminal
[ "$(cat "$work/line" 2>/dev/null)" = "ls" ] || fail "the shell read '$(cat "$work/line" 2>/dev/null)'"
[ ! -e "$work/interrupted" ] || fail "the shell was interrupted"

# ---- konsole: refused, with nothing typed and no interrupt ----------------
# Its copy key reaches the shell as Ctrl+C while nothing is selected.
case="konsole"
rm -f "$work/line" "$work/interrupted"
QT_QPA_PLATFORM=wayland konsole --separate -e sh -c "trap 'echo INT >> $work/interrupted' INT; read -r line; printf %s \"\$line\" > $work/line" \
    > "$work/konsole.log" 2>&1 &
terminal_pid=$!
if wait_for focused_app org.kde.konsole; then
    wtype 'ghbdtn'
    rich_clipboard
    before=$(clipboard_digest)
    run
    [ "$status" = 1 ] || fail "exit status $status: $(cat "$work/err")"
    grep -q "Konsole" "$work/err" || fail "message: $(cat "$work/err")"
    [ "$(clipboard_digest)" = "$before" ] || fail "clipboard changed: $(clipboard_digest)"
    finish_terminal
    [ "$(cat "$work/line" 2>/dev/null)" = "ghbdtn" ] || fail "the shell read '$(cat "$work/line" 2>/dev/null)'"
    [ ! -e "$work/interrupted" ] || fail "the shell was interrupted"
else
    fail "konsole did not start: $(tail -n3 "$work/konsole.log")"
fi
kill "$terminal_pid" 2>/dev/null
wait "$terminal_pid" 2>/dev/null

# ---- The editors: gnome-text-editor (GTK 4) and kwrite (Qt, KDE) ----------
# Their text, read by selecting all and copying; the cursor goes to the
# line's end afterwards.
editor_text() {
    wl-copy --clear
    "$keys" C-a C-Insert
    # Up to 2 s: the copy may come only once the file is loaded.
    for _ in $(seq 40); do
        [ -n "$(wl-paste --no-newline 2>/dev/null)" ] && break
        sleep 0.05
    done
    wl-paste --no-newline 2>/dev/null
    "$keys" End
}
editor_holds() { [ "$(editor_text)" = "$1" ]; }
# editor_case CASE KEYS WANTED_STATUS WANTED_TEXT: places the cursor and
# the selection with KEYS (from the line's end), runs, and compares.
editor_case() {
    case=$1
    [ -z "$2" ] || "$keys" $2
    rich_clipboard
    before=$(clipboard_digest)
    run
    [ "$status" = "$3" ] || fail "exit status $status, wanted $3: $(cat "$work/err")"
    [ "$(clipboard_digest)" = "$before" ] || fail "clipboard changed: $(clipboard_digest)"
    local text
    text=$(editor_text)
    [ "$text" = "$4" ] || fail "the editor holds '$text', wanted '$4'"
}
printf 'купил ghbdtn и' > "$work/editor.txt"
# (gnome-text-editor --standalone has an app_id of its own.)
for editor in gnome-text-editor org.kde.kwrite; do
    cp "$work/editor.txt" "$work/$editor.txt"
    case $editor in
        gnome-text-editor) GDK_BACKEND=wayland gnome-text-editor --standalone "$work/$editor.txt" ;;
        org.kde.kwrite) QT_QPA_PLATFORM=wayland kwrite "$work/$editor.txt" ;;
    esac > "$work/$editor.log" 2>&1 &
    editor_pid=$!
    case="$editor starts"
    # Started once it shows the file's text.
    if ! wait_long focused_app "$editor" || ! wait_for editor_holds 'купил ghbdtn и'; then
        fail "$editor did not start: $(editor_text) $(tail -n3 "$work/$editor.log")"
        kill "$editor_pid" 2>/dev/null
        continue
    fi
    "$keys" End
    editor_case "$editor: a word selected leftwards" "Left*2 S-Left*6" 0 'купил привет и'
    # The repair selected again at once: the second press undoes it.
    editor_case "$editor: the second press" "Left*2 S-Left*6" 0 'купил ghbdtn и'
    editor_case "$editor: a word selected rightwards" "Left*8 S-Right*6" 0 'купил привет и'
    wtype ' ghbdtn'
    wait_for editor_holds 'купил привет и ghbdtn' || fail "$editor: typing did not arrive"
    if [ "$editor" = org.kde.kwrite ]; then
        # Kate's editor answers the copy key with nothing selected by
        # copying the whole line: refused, the text left as it was.
        editor_case "$editor: nothing selected" "" 1 'купил привет и ghbdtn'
    else
        editor_case "$editor: nothing selected" "" 0 'купил привет и привет'
    fi
    kill "$editor_pid" 2>/dev/null
    wait "$editor_pid" 2>/dev/null
done

[ "$failures" = 0 ] && echo "all sway cases passed"
[ "$failures" = 0 ]
