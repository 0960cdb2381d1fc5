#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses the real program as a person would: a virtual X server, mouse clicks
# on the menu, paths typed into the dialogs, the information box read back
# through the clipboard. Usage: window_e2e.sh PATH/TO/vellmor SCENARIO
set -euo pipefail
program=$(realpath "$1")
scenario=$2

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
# Ends a child and waits until it is gone, for at most 10 seconds, so that
# no server or program of this test outlives it.
stop() {
  local pid=$1 tries=0
  kill "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 200 ]; do
    # A finished child stays a zombie until reaped; wait reaps it.
    wait "$pid" 2>/dev/null && break
    tries=$((tries + 1))
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  [ -n "$app_pid" ] && stop "$app_pid"
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# Also called from command substitutions: the signal ends the script itself.
trap 'exit 1' TERM
fail() {
  echo "FAIL ($scenario): $*" >&2
  [ -s "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  [ -n "${E2E_SCREENSHOT:-}" ] && import -window root "$E2E_SCREENSHOT" 2>/dev/null
  kill -TERM $$
  exit 1
}

# Runs "$@" until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

start_display() {
  # -displayfd: the server picks a free display number and writes it when ready.
  # -noreset: by default the server resets when its last client leaves (the
  # readiness probe below), and a client connecting meanwhile is turned away.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 30 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}

# The program starts in E2E_START_DIR when given (as from a desktop entry's
# Path), else in a scratch folder, with the arguments given here.
start_program() {
  mkdir -p "$work/home/Documents" "$work/run" "$work/files"
  chmod 700 "$work/run"
  start_dir=${E2E_START_DIR:-$work/files}
  (cd "$start_dir" && exec env -u QT_QPA_PLATFORM HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
      XDG_RUNTIME_DIR="$work/run" "$program" "$@" >"$work/program.log" 2>&1) &
  app_pid=$!
  main_window=$(wait_window "Vellmor") || fail "no main window"
  # A message at the start (a dump on the command line that fails) takes the focus at once.
  [ "${E2E_MESSAGE_AT_START:-0}" = 1 ] ||
    wait_for 10 focus_is "$main_window" || fail "the main window never got the focus"
}

viewable() { grep -q 'Map State: IsViewable' <<<"$(xwininfo -id "$1" 2>/dev/null)"; }
wm_name() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# The viewable windows of the program, one id a line.
program_windows() {
  local id
  for id in $(xdotool search --class vellmor 2>/dev/null); do
    viewable "$id" && echo "$id"
  done
  return 0
}

# Prints the id of a viewable window titled exactly $1 (WM_NAME, as a window
# manager shows it) that is not in $2 (ids to skip).
find_window() {
  local id
  for id in $(program_windows); do
    case " ${2:-} " in *" $id "*) continue ;; esac
    if [ "$(wm_name "$id")" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
wait_window() {
  local deadline=$((SECONDS + 20)) id
  until id=$(find_window "$@"); do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  echo "$id"
}
gone() { ! viewable "$1"; }

# A menu popup is a viewable window of ours without a title of its own.
find_popup() {
  local id
  for id in $(program_windows); do
    [ "$id" = "$main_window" ] && continue
    grep -q 'Override Redirect State: yes' <<<"$(xwininfo -id "$id")" && { echo "$id"; return 0; }
  done
  return 1
}

# Picks item $2 of $3 in menu $1 (1: File, 2: Tape, 3: Help) with the mouse.
pick() {
  local menu=$1 item=$2 items=$3 x y popup px py pw ph
  wait_for 10 focus_is "$main_window" || fail "the main window does not have the focus"
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  # One click, as a person expects: it must open the menu every time.
  xdotool mousemove "$((X + 12))" "$((Y + 10))" click 1
  wait_for 10 find_popup >/dev/null || fail "the File menu did not open at the first click"
  # From the open File menu, each further menu is one step to the right.
  local step previous_popup
  for ((step = 1; step < menu; step++)); do
    previous_popup=$(find_popup)
    xdotool key Right
    wait_for 10 gone "$previous_popup" || fail "menu $menu did not open"
    wait_for 10 find_popup >/dev/null || fail "menu $menu did not open"
  done
  popup=$(find_popup)
  eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/P/')"
  px=$PX py=$PY pw=$PWIDTH ph=$PHEIGHT
  x=$((px + pw / 2))
  y=$((py + ph * (2 * item - 1) / (2 * items)))
  xdotool mousemove "$x" "$y" click 1
  wait_for 10 gone "$popup" || fail "the menu did not close"
}

open_dump() { pick 1 1 3; }
convert_dump() { pick 1 2 3; }
exit_program() { pick 1 3 3; }
show_about() { pick 3 2 2; }

# Copies with Ctrl+C in the focused window and prints the clipboard.
copy_focused() {
  # xclip stays behind to serve the selection until someone else takes it; it
  # must not hold the output of a $(...) open, or a failure here would hang.
  printf 'nothing copied' | xclip -selection clipboard -i >/dev/null 2>&1
  xdotool key ctrl+c
  wait_for 10 clipboard_changed || fail "nothing was copied"
  xclip -selection clipboard -o
}
clipboard_changed() { [ "$(xclip -selection clipboard -o 2>/dev/null)" != "nothing copied" ]; }

# The information box's whole text.
info_box() {
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  xdotool mousemove "$((X + 24 + 100))" "$((Y + 20 + 16 + 60))" click 1
  xdotool key ctrl+a
  copy_focused
}

# Answers the file dialog titled $1 with the path $2; checks the proposed
# name is $3 (when given: an empty name field gives nothing to copy).
answer_file_dialog() {
  local dialog
  dialog=$(wait_window "$1") || fail "no dialog \"$1\""
  wait_for 10 focus_is "$dialog" || fail "dialog \"$1\" has no focus"
  xdotool key ctrl+a
  if [ -n "$3" ]; then
    expect_equal "name proposed by \"$1\"" "$(copy_focused)" "$3"
  fi
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_for 10 gone "$dialog" || fail "dialog \"$1\" did not take $2"
  # Nothing of the dialog may stay behind (its name completion list, say)
  # once the program has handed the focus on, to the main window or to the
  # message the command shows next.
  wait_for 10 focus_moved_on "$dialog" ||
    fail "no window of the program got the focus after \"$1\"; still on screen: $(stray_windows)"
  local stray
  stray=$(stray_windows)
  [ -z "$stray" ] || fail "still on screen after \"$1\" closed: $stray"
}
focus_moved_on() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$focus" != "$1" ] && grep -qx "$focus" <<<"$(program_windows)"
}

# The program's mapped windows besides the main one, a dialog that stays
# open beneath ($owner_dialog) and message boxes, as the X server lists
# them: popups such as a completion list are override-redirect windows
# straight under the root.
stray_windows() {
  local id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    [ "$((id))" = "$((main_window))" ] && continue
    [ -n "${owner_dialog:-}" ] && [ "$((id))" = "$((owner_dialog))" ] && continue
    viewable "$id" || continue
    grep -q '"vellmor"' <<<"$(xprop -id "$id" WM_CLASS 2>/dev/null)" || continue
    # A message box that follows the dialog is a window of its own, titled like the program.
    grep -q 'Override Redirect State: no' <<<"$(xwininfo -id "$id")" && [ "$(wm_name "$id")" = Vellmor ] && continue
    echo "$id $(wm_name "$id")"
  done
  return 0
}

# Reads the message box titled $1 (Ctrl+C) and answers with the keys $2...
answer_message_box() {
  local title=$1 box text
  shift
  box=$(wait_window "$title" "$main_window") || fail "no message box \"$title\""
  wait_for 10 focus_is "$box" || fail "message box has no focus"
  text=$(copy_focused)
  xdotool key "$@"
  printf '%s\n' "$text"
}

# The text that Ctrl+C copies from a message box with an OK button.
note() { printf -- '---------------------------\nVellmor\n---------------------------\n%s\n---------------------------\nOK\n---------------------------\n' "$1"; }

expect_equal() {
  [ "$2" = "$3" ] || fail "$1: got
$2
expected
$3"
}

# Sets exit_code once the program has ended (bash keeps the status of its
# children, so this runs in the script's own shell, not in a $(...)).
wait_exit_code() {
  wait_for 20 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end"
  exit_code=0
  wait "$app_pid" || exit_code=$?
  app_pid=""
}

# A stand-in browser, registered as the desktop's default for web pages,
# that writes down its working folder and its arguments (help-fails then
# adds a failure to it).
install_browser() {
  mkdir -p "$work/home/.config" "$work/home/.local/share/applications"
  printf '#!/bin/sh\n{ pwd; printf "%%s\\n" "$@"; } >"%s/call.tmp" && mv "%s/call.tmp" "%s/browser-call.$$"\n' \
    "$work" "$work" "$work" >"$work/browser"
  chmod +x "$work/browser"
  printf '[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=%s %%u\nMimeType=text/html;\n' \
    "$work/browser" >"$work/home/.local/share/applications/e2e-browser.desktop"
  printf '[Default Applications]\ntext/html=e2e-browser.desktop\n' >"$work/home/.config/mimeapps.list"
}
browser_called() { compgen -G "$work/browser-call.[0-9]*" >/dev/null; }

# Opens menu $2 with the keys $1 and checks that a popup shows.
open_menu_with() {
  wait_for 10 focus_is "$main_window" || fail "the main window does not have the focus"
  xdotool key "$1"
  wait_for 10 find_popup >/dev/null || fail "$1 did not open the $2 menu"
}

start_display

case "$scenario" in
  run-script)
    # scripts/run where there is a display: the window of this build, started
    # in doc/ (so that Help finds its page there), with the file named
    # relative to the folder scripts/run was started in opened.
    : "${E2E_SOURCE_DIR:?E2E_SOURCE_DIR must name the source folder}"
    mkdir -p "$work/files"
    printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$work/files/micro ade.bin"
    export RUN_PROGRAMS=${program%/*}
    program=$E2E_SOURCE_DIR/scripts/run
    start_program "micro ade.bin"
    opened() { [ "$(info_box)" = "Tape file  micro ade.bin, Size =10 is a Micro Ade text file" ]; }
    wait_for 10 opened || fail "scripts/run did not open the file: $(info_box)"
    expect_equal "the window's folder" "$(readlink "/proc/$app_pid/cwd")" "$(realpath "$E2E_SOURCE_DIR/doc")"
    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  keyboard)
    # The whole session without the mouse (but for reading the box back).
    printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$work/micro ade.bin"
    install_browser
    start_program
    xdotool type --delay 10 "typed by hand"
    # Alt+F opens File and types nothing into the box; Escape closes it again.
    open_menu_with alt+f File
    popup=$(find_popup)
    xdotool key Escape
    wait_for 10 gone "$popup" || fail "Escape did not close the File menu"
    # Alt+H opens Help.
    open_menu_with alt+h Help
    popup=$(find_popup)
    xdotool key Escape
    wait_for 10 gone "$popup" || fail "Escape did not close the Help menu"
    expect_equal "box after the mnemonics" "$(info_box)" "typed by hand"

    # Mnemonic, then the first item with Return: the open command.
    open_menu_with alt+f File
    xdotool key Return
    answer_file_dialog "Open existing file" "$work/micro ade.bin" ""
    xdotool key ctrl+s
    answer_file_dialog "Save to assembler text file" "$work/out" "test.asm"
    expect_equal "output bytes" "$(od -An -tx1 "$work/out.asm" | tr -d ' \n')" "4c44410d0a"
    # Ctrl+O proposes the dump opened before.
    xdotool key ctrl+o
    answer_file_dialog "Open existing file" "$work/micro ade.bin" "micro ade.bin"

    # Help's second item, About, by arrow key.
    open_menu_with alt+h Help
    xdotool key Down Return
    expect_equal "About" "$(answer_message_box Vellmor Return)" \
      "$(note "Convert KIM-1 cassette dumps to text file Vellmor V1.3")"
    wait_for 10 focus_is "$main_window" || fail "the main window did not get the focus back"
    xdotool key F1
    wait_for 20 browser_called || fail "F1 started no browser"

    xdotool key ctrl+q
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  session)
    printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$work/micro ade.bin"
    start_program
    expect_equal "main window title" "$(wm_name "$main_window")" "Vellmor"
    eval "$(xdotool getwindowgeometry --shell "$main_window")"
    expect_equal "main window place and size" "$X,$Y ${WIDTH}x$HEIGHT" "452,379 569x292"

    # Typed text stays; the first activation has already cleared "InfoMemo".
    xdotool type --delay 10 "typed by hand"
    expect_equal "box after start" "$(info_box)" "typed by hand"

    open_dump
    answer_file_dialog "Open existing file" "$work/nothere.bin" ""
    expect_equal "open failure" "$(answer_message_box Vellmor Return)" \
      "$(note "Opening file nothere.bin failed")"

    open_dump
    answer_file_dialog "Open existing file" "$work/micro ade.bin" "nothere.bin"
    convert_dump
    answer_file_dialog "Save to assembler text file" "$work/out" "test.asm"
    expect_equal "output bytes" "$(od -An -tx1 "$work/out.asm" | tr -d ' \n')" "4c44410d0a"
    expect_equal "box after converting" "$(info_box)" "typed by hand
Tape file  micro ade.bin, Size =10 is a Micro Ade text file
Text file created $work/out.asm, conversion started
Text file converted"

    show_about
    expect_equal "About" "$(answer_message_box Vellmor Return)" \
      "$(note "Convert KIM-1 cassette dumps to text file Vellmor V1.3")"

    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  error-report)
    printf '\x10\x00\x4c\x44\xc1\x20\x00' >"$work/cw.bin"
    ln -s /dev/full "$work/full.asm"
    start_program
    open_dump
    answer_file_dialog "Open existing file" "$work/cw.bin" ""
    report="---------------------------
Vellmor
---------------------------
Disk full.

Press OK to ignore and risk data corruption.
Press Abort to kill the program.
---------------------------
OK   Abort
---------------------------"
    # Esc: the program goes on.
    convert_dump
    answer_file_dialog "Save to assembler text file" "$work/full.asm" "test.asm"
    expect_equal "report" "$(answer_message_box Vellmor Escape)" "$report"
    wait_for 10 focus_is "$main_window" || fail "the main window did not get the focus back"
    expect_equal "box after the failure" "$(info_box)" "Tape file = cw.bin, Size =7 is a CW Moser text file
Text file created $work/full.asm, conversion started"

    # Abort: the program ends at once, with exit code 0.
    convert_dump
    answer_file_dialog "Save to assembler text file" "$work/full.asm" "full.asm"
    expect_equal "report again" "$(answer_message_box Vellmor Tab space)" "$report"
    wait_exit_code
    expect_equal "exit code after Abort" "$exit_code" 0
    ;;

  command-line)
    # Help, version and usage errors need no display, nor a window system at all.
    headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }
    expect_equal "version" "$(headless --version)" "vellmor 1.3.0.5"
    expect_equal "version, short" "$(headless -V)" "vellmor 1.3.0.5"
    help_text=$(headless --help)
    grep -q '^Usage: vellmor \[options\] \[DUMP\]$' <<<"$help_text" ||
      fail "--help shows no usage line"
    grep -q -- '-V, --version' <<<"$help_text" || fail "--help does not name -V"
    status=0
    headless one.bin two.bin 2>"$work/usage.err" || status=$?
    expect_equal "status for two dumps" "$status" 2
    expect_equal "message for two dumps" "$(head -n1 "$work/usage.err")" \
      "vellmor: only one DUMP can be opened"
    # An unknown option, also after one of Qt's own: a usage error, not a crash.
    for bogus in "--bogus" "-platform offscreen --bogus" "-x"; do
      status=0
      # shellcheck disable=SC2086
      headless $bogus 2>"$work/usage.err" || status=$?
      expect_equal "status for $bogus" "$status" 2
      expect_equal "advice for $bogus" "$(tail -n1 "$work/usage.err")" \
        "Try 'vellmor --help' for more information."
    done

    # A dump without a display: no abort, but where to go instead. The
    # same for a display that does not answer, with Qt's own word on it.
    for absent in "no display" "a display that does not answer"; do
      status=0
      if [ "$absent" = "no display" ]; then
        headless "micro ade.bin" >"$work/no-display.out" 2>"$work/no-display.err" || status=$?
        why="DISPLAY and WAYLAND_DISPLAY are not set"
      else
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:nothing "$program" "micro ade.bin" \
          >"$work/no-display.out" 2>"$work/no-display.err" || status=$?
        why="the display :nothing does not answer"
      fi
      expect_equal "status with $absent" "$status" 2
      expect_equal "output with $absent" "$(cat "$work/no-display.out")" ""
      expect_equal "message with $absent" "$(grep -v '^qt\.qpa\.xcb: ' "$work/no-display.err")" \
        "vellmor: no display for the window ($why)
To convert it without one: vellmor-convert 'micro ade.bin'"
    done

    # A dump named on the command line (relative to the start folder) is
    # opened once the window is up, as if chosen in the open dialog.
    mkdir -p "$work/files"
    printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$work/files/micro ade.bin"
    # Qt's own options are still taken (here the display's name).
    start_program -display "$DISPLAY" "micro ade.bin"
    info_has_line() { [ "$(info_box)" = "Tape file  micro ade.bin, Size =10 is a Micro Ade text file" ]; }
    wait_for 10 info_has_line || fail "the dump was not opened: $(info_box)"
    # The open dialog then proposes it, in its folder.
    open_dump
    answer_file_dialog "Open existing file" "$work/files/micro ade.bin" "micro ade.bin"
    convert_dump
    answer_file_dialog "Save to assembler text file" "$work/out" "test.asm"
    expect_equal "output bytes" "$(od -An -tx1 "$work/out.asm" | tr -d ' \n')" "4c44410d0a"
    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0

    # A file that opens but cannot be read: the open's failure, with its name and reason.
    E2E_MESSAGE_AT_START=1 start_program /proc/self/mem
    expect_equal "read error" "$(answer_message_box Vellmor Return)" \
      "$(note "Opening file mem failed: Input/output error")"
    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  help | help-fails)
    install_browser
    if [ "$scenario" = help-fails ]; then
      printf 'echo "xdg-open: no method available for opening '"'"'$1'"'"'" >&2\nexit 3\n' >>"$work/browser"
    fi
    start_program
    # The page in the start folder by its name, else the one installed with
    # the program, by its absolute path.
    if [ -f "$start_dir/vellmor.html" ]; then
      page=vellmor.html
    else
      page=$(realpath -m "$(dirname "$program")/../share/doc/vellmor/vellmor.html")
      [ -f "$page" ] || fail "no help page installed with the program at $page"
    fi
    if [ "${E2E_EXPECT_PAGE:-0}" = 1 ]; then
      [ "$page" = vellmor.html ] || fail "no vellmor.html in $start_dir"
    fi
    xdotool type --delay 10 "before Help"
    pick 3 1 2
    wait_for 20 browser_called || fail "Help started no browser"
    expect_equal "browser's folder and arguments" "$(cat "$work"/browser-call.[0-9]*)" "$start_dir
$page"
    if [ "$scenario" = help-fails ]; then
      expect_equal "report of the failed opener" "$(answer_message_box Vellmor Return)" "---------------------------
Vellmor
---------------------------
xdg-open: no method available for opening '$page'.

Press OK to ignore and risk data corruption.
Press Abort to kill the program.
---------------------------
OK   Abort
---------------------------"
      wait_for 10 focus_is "$main_window" || fail "the main window did not get the focus back"
    fi
    expect_equal "box after Help" "$(info_box)" "before Help"
    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  record)
    # "Record from cassette..." while the sound server plays two records the
    # project's encoder made; the private PulseAudio of the sound tests is
    # the sound card. Everything by keyboard; the dialog's report (Ctrl+C in
    # its list) is read back through the clipboard.
    : "${E2E_TAPE_TOOL:?E2E_TAPE_TOOL must name vellmor-tape}"
    : "${E2E_SOUND_RUNTIME:?E2E_SOUND_RUNTIME must name the folder of the sound server}"
    export PULSE_SERVER=unix:$E2E_SOUND_RUNTIME/pulse/native
    # The unsaved capture lies in a temporary folder of the program's own.
    export TMPDIR=$work/tmp
    mkdir -p "$TMPDIR"
    # Micro Ade texts of ten bytes: " LDA" and " LDX", each a line.
    for record in "01 2000 A" "02 2100 X"; do
      set -- $record
      printf '\x0d\x0a LD%s\x0d\x00\x00@' "$3" >"$work/$1.bin"
      "$E2E_TAPE_TOOL" wav --hypertape 6 --id "$1" --address "$2" -o "$work/$1.wav" "$work/$1.bin" ||
        fail "the encoder made no recording of record $1"
    done
    start_program
    open_menu_with alt+t Tape
    xdotool key Return
    dialog=$(wait_window "Record from cassette" "$main_window") || fail "no recording dialog"
    owner_dialog=$dialog
    wait_for 10 focus_is "$dialog" || fail "the recording dialog has no focus"
    # Sound is coming in (nothing played from now on is missed) once the
    # capture's file holds more than its header.
    capturing() { [ -n "$(find "$TMPDIR" -name '.tape-*.wav.*' -size +8k 2>/dev/null)" ]; }
    wait_for 20 capturing || fail "the capture's file never grew"
    for record in 01 02; do
      timeout 60 paplay --device=tape "$work/$record.wav" || fail "paplay failed on record $record"
    done

    # Alt+R: the list, whose Ctrl+C copies the status line, the column
    # titles and the records.
    report() { xdotool key alt+r; copy_focused; }
    rows="01	\$2000-\$2009	10	Micro Ade text	good	0
02	\$2100-\$2109	10	Micro Ade text	good	0"
    listed() {
      local text
      text=$(report)
      [ "$(sed -n '3,$p' <<<"$text" | cut -f2-)" = "$rows" ] && sed -n 1p <<<"$text"
    }
    status=$(wait_for 40 listed) || fail "the records did not appear; the dialog shows:
$(report)"
    case $status in
      "Recording from the cassette deck into tape-"*.wav) ;;
      *) fail "records listed, but the capture is not running: $status" ;;
    esac
    expect_equal "column titles" "$(report | sed -n 2p)" \
      "Time	ID	Range	Size	Kind	Checksum	Doubtful bytes"

    # Alt+S stops; the list then holds the records as opening the capture offers them.
    xdotool key alt+s
    stopped() { grep -Eq '^[0-9]+:[0-9]{2}\.[0-9] recorded, 2 record\(s\)$' <<<"$(report | sed -n 1p)"; }
    wait_for 20 stopped || fail "the capture did not stop: $(report)"
    expect_equal "records after Stop" "$(report | sed -n '3,$p' | cut -f2-)" "$rows"

    # Alt+W saves the capture; the name proposed is the capture's own.
    xdotool key alt+w
    answer_file_dialog "Save the capture as" "$work/side-a.wav" ""
    wait_for 10 focus_is "$dialog" || fail "the recording dialog did not get the focus back"
    grep -q "; saved as $work/side-a.wav\$" <<<"$(report | sed -n 1p)" || fail "not saved: $(report)"

    # The second record, loaded as if the saved capture had been opened.
    xdotool key alt+r Down alt+l
    wait_for 10 gone "$dialog" || fail "Load record did not close the dialog"
    wait_for 10 focus_is "$main_window" || fail "the main window did not get the focus back"
    expect_equal "box after loading" "$(info_box)" \
      "Tape file  side-a.wav [ID 02 \$2100-\$2109], Size =10 is a Micro Ade text file"
    convert_dump
    answer_file_dialog "Save to assembler text file" "$work/out" "test.asm"
    expect_equal "output bytes" "$(od -An -tx1 "$work/out.asm" | tr -d ' \n')" "4c44580d0a"

    # The saved capture reads as the same two records.
    info=$("$E2E_TAPE_TOOL" info "$work/side-a.wav") || fail "vellmor-tape info failed: $info"
    grep -q ': ID 01, \$2000-\$2009, 10 bytes, checksum good, Micro Ade text' <<<"$info" ||
      fail "the saved capture lacks record 01: $info"
    grep -q ': ID 02, \$2100-\$2109, 10 bytes, checksum good, Micro Ade text' <<<"$info" ||
      fail "the saved capture lacks record 02: $info"

    exit_program
    wait_exit_code
    expect_equal "exit code" "$exit_code" 0
    ;;

  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
