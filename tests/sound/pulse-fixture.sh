#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A private PulseAudio for the sound tests: "start DIR" runs one whose
# socket lies in DIR/runtime (the tests' XDG_RUNTIME_DIR), with a null sink
# "tape" whose monitor is the default source, so that what is played into it
# comes back as a capture; "stop DIR" ends it. No sound card is needed, and a
# desktop's own server is never touched.
set -euo pipefail
action=$1
dir=$2
runtime=$dir/runtime
pidfile=$runtime/pulse/pid

# Waits up to five seconds for a condition.
await() {
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

server_gone() { ! [ -e "$pidfile" ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; }

stop() {
  if [ -e "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    await server_gone || { echo "pulse-fixture: the sound server does not stop" >&2; exit 1; }
  fi
  rm -rf "$dir"
}

case $action in
  start)
    stop
    mkdir -p "$runtime" "$dir/home"
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime HOME=$dir/home
    # -n: none of the machine's own modules (no card, no desktop hooks). As
    # root it only warns that it is meant for users; it runs all the same.
    pulseaudio -D -n --exit-idle-time=-1 --log-target=file:"$dir/pulse.log" \
      -L "module-null-sink sink_name=tape" \
      -L "module-native-protocol-unix auth-anonymous=1" 2>>"$dir/pulse.log"
    if ! await pactl info >/dev/null 2>&1; then
      echo "pulse-fixture: the sound server did not come up; its log:" >&2
      cat "$dir/pulse.log" >&2
      exit 1
    fi
    pactl set-default-sink tape
    pactl set-default-source tape.monitor
    echo "pulse-fixture: PulseAudio with the null sink \"tape\" in $runtime"
    ;;
  stop) stop ;;
  *) echo "usage: pulse-fixture.sh start|stop DIR" >&2; exit 2 ;;
esac
