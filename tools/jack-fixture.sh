#!/usr/bin/env bash
# Starts or stops the JACK server with the dummy backend (48000 Hz, 256-frame periods) that the audio tests play
# through. The server runs under a name of its own, which ctest gives every audio test in JACK_DEFAULT_SERVER, so
# a server the user runs under the default name (or any other) is neither used nor changed.
# Usage: tools/jack-fixture.sh start|stop FOLDER SERVER_NAME
# FOLDER keeps the server's log and the ids of the server and of the test run that started it.
# The start fails, saying why, unless the server it started is the one answering under that name.
set -u
what=${1:-} dir=${2:-} name=${3:-}
if [ -z "$what" ] || [ -z "$dir" ] || [ -z "$name" ]; then
  echo "usage: $0 start|stop FOLDER SERVER_NAME" >&2
  exit 2
fi
case "$name" in
  default | *[!A-Za-z0-9._-]*) echo "jack-fixture: \"$name\" is not a server name of the tests' own" >&2; exit 2 ;;
esac
# Nothing here may start a server by asking for one.
export JACK_NO_START_SERVER=1
mkdir -p "$dir" || exit 1
pidfile=$dir/jackd.pid runfile=$dir/run.pid log=$dir/jackd.log

fail() {
  echo "jack-fixture: $*" >&2
  exit 1
}

# True when process $1 is a jackd started for this server name (a recycled id is some other program).
is_our_server() {
  [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] || return 1
  local cmdline
  cmdline=$(tr '\0' ' ' <"/proc/$1/cmdline")
  [[ $cmdline == *jackd* && $cmdline == *" -n $name "* ]]
}

# True when a server answers under the name.
answers() {
  jack_lsp -s "$name" >/dev/null 2>&1
}

# True when process $1 holds the server's listening socket (in JACK's folder, its file name carries the server
# name): the server answering is that process.
holds_socket() {
  local inodes fd link
  inodes=$(awk -v n="jack_${name}_" 'NR > 1 && index($8, n) { print $7 }' /proc/net/unix)
  [ -n "$inodes" ] || return 1
  for fd in /proc/"$1"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    for inode in $inodes; do
      [ "$link" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}

# The test run (the ctest process) that started the server, as "pid name".
this_run() {
  echo "$PPID $(cat "/proc/$PPID/comm" 2>/dev/null)"
}

# True when the run recorded in the folder still goes on and is not this one.
another_run_goes_on() {
  local run comm
  read -r run comm <"$runfile" 2>/dev/null || return 1
  [ -n "$run" ] && [ "$run" != "$PPID" ] && [ "$(cat "/proc/$run/comm" 2>/dev/null)" = "$comm" ]
}

# Stops process $1 and waits until it is gone (10 s, then it is killed).
stop_server() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null
}

case "$what" in
  start)
    command -v jackd >/dev/null || fail "jackd is not installed"
    command -v jack_lsp >/dev/null || fail "jack_lsp is not installed"
    # A server left by a run that ended without its stop (interrupted) is stopped; one that a run still going
    # on plays through is left alone, and this run fails.
    old=$(cat "$pidfile" 2>/dev/null)
    if is_our_server "$old"; then
      if another_run_goes_on; then
        fail "the JACK server \"$name\" (pid $old) serves another test run ($(cat "$runfile")) from $dir"
      fi
      echo "jack-fixture: stopping the server \"$name\" (pid $old) that an earlier run left"
      stop_server "$old"
    fi
    rm -f "$pidfile" "$runfile"
    if answers; then
      fail "a JACK server named \"$name\" already runs, not started here; the audio tests need the name alone"
    fi

    JACK_NO_AUDIO_RESERVATION=1 setsid jackd -n "$name" --no-realtime -d dummy -r 48000 -p 256 \
      </dev/null >"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$pidfile"
    this_run >"$runfile"
    # Ready once the dummy backend's ports are listed under the name (jack_wait -c answers 0 either way); a
    # busy machine may take some seconds.
    ready=0
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      if jack_lsp -s "$name" 2>/dev/null | grep -q '^system:'; then ready=1; break; fi
      sleep 0.1
    done
    if [ $ready -ne 1 ]; then
      kill -0 "$pid" 2>/dev/null && stop_server "$pid"
      rm -f "$pidfile" "$runfile"
      cat "$log" >&2
      fail "the JACK server \"$name\" did not start (its log is above)"
    fi
    # The one answering is the one started here, at the rate and period the tests expect.
    problem=""
    if ! holds_socket "$pid"; then
      problem="the server answering under \"$name\" is not the one started here (pid $pid)"
    else
      period=$(JACK_DEFAULT_SERVER=$name jack_bufsize 2>/dev/null | tr -dc '0-9')
      rate=$(JACK_DEFAULT_SERVER=$name jack_samplerate 2>/dev/null | tr -dc '0-9')
      if [ "$period" != 256 ] || [ "$rate" != 48000 ]; then
        problem="the server \"$name\" runs at ${rate:-?} Hz with ${period:-?}-frame periods, not 48000 Hz and 256"
      fi
    fi
    if [ -n "$problem" ]; then
      stop_server "$pid"
      rm -f "$pidfile" "$runfile"
      cat "$log" >&2
      fail "$problem"
    fi
    echo "jack-fixture: the JACK server \"$name\" runs (pid $pid, 48000 Hz, 256-frame periods)"
    ;;
  stop)
    # A run whose start failed because another run plays through the server leaves that server alone.
    another_run_goes_on && exit 0
    pid=$(cat "$pidfile" 2>/dev/null)
    if is_our_server "$pid"; then
      stop_server "$pid"
      echo "jack-fixture: stopped the JACK server \"$name\" (pid $pid)"
    fi
    rm -f "$pidfile" "$runfile"
    ;;
  *)
    echo "usage: $0 start|stop FOLDER SERVER_NAME" >&2
    exit 2
    ;;
esac
exit 0
