#!/usr/bin/env bash
# Starts the local speech service in the background, unless something already serves its
# port, and returns at once. Parlomo runs it at start-up from its own folder.
#
# Environment:
#   PARLOMO_LOG_DIR      folder of speech_service.log
#                        (default: ${XDG_STATE_HOME:-$HOME/.local/state}/parlomo)
#   PARLOMO_SPEECH_WAV   a WAVE file to record from instead of the capture device
#   PARLOMO_SPEECH_PORT  port to serve (default 2225, the one Parlomo uses)
# Arguments are passed on to speech_service (see speech_service --help).
#
# Exits 0 when the service was started or was already running, 1 when it cannot be started.
set -u

here=$(cd "$(dirname "$0")" && pwd)
program="$here/speech_service"
port=${PARLOMO_SPEECH_PORT:-2225}

if [ ! -x "$program" ]; then
  echo "runj.sh: cannot start the speech service: $program is missing or not executable" >&2
  exit 1
fi

port_served() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

if port_served; then
  echo "runj.sh: the speech service is already running on port $port"
  exit 0
fi

log_dir=${PARLOMO_LOG_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/parlomo}
if ! mkdir -p "$log_dir"; then
  echo "runj.sh: cannot create the log folder $log_dir" >&2
  exit 1
fi
log="$log_dir/speech_service.log"

args=(--port "$port")
if [ -n "${PARLOMO_SPEECH_WAV:-}" ]; then
  args+=(--wav "$PARLOMO_SPEECH_WAV")
fi

# setsid: the service outlives the program that started us and its terminal.
setsid nohup "$program" "${args[@]}" "$@" >>"$log" 2>&1 </dev/null &
pid=$!

# Wait briefly so that a service that cannot start (port taken, bad option) is reported.
for _ in $(seq 30); do
  if port_served; then
    echo "runj.sh: started the speech service (pid $pid) on port $port; log: $log"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "runj.sh: the speech service stopped at start; last lines of $log:" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "runj.sh: started the speech service (pid $pid); port $port not open yet; log: $log"
exit 0
