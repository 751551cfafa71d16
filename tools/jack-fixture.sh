#!/usr/bin/env bash
# Starts or stops the JACK server with the dummy backend that the audio tests play through.
set -u
what=$1 dir=$2
mkdir -p "$dir"
case "$what" in
  start)
    if ! command -v jackd >/dev/null; then echo "jackd is not installed"; exit 1; fi
    JACK_NO_AUDIO_RESERVATION=1 setsid jackd --no-realtime -d dummy -r 48000 -p 256 \
      </dev/null >"$dir/jackd.log" 2>&1 &
    echo $! >"$dir/jackd.pid"
    for _ in $(seq 50); do
      # Ready once the dummy backend's ports are listed (jack_wait -c answers 0 either way).
      if jack_lsp 2>/dev/null | grep -q '^system:'; then exit 0; fi
      sleep 0.1
    done
    kill -0 "$(cat "$dir/jackd.pid")" 2>/dev/null || { cat "$dir/jackd.log"; exit 1; }
    ;;
  stop)
    [ -f "$dir/jackd.pid" ] && kill "$(cat "$dir/jackd.pid")" 2>/dev/null
    rm -f "$dir/jackd.pid"
    ;;
esac
exit 0
