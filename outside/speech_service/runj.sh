#!/usr/bin/env bash
# Starts the local speech service and the local web services in the background, each unless
# something already serves its port, and returns at once. Parlomo runs it at start-up from
# its own folder.
#
# Environment:
#   PARLOMO_LOG_DIR      folder of speech_service.log and web_services.log
#                        (default: ${XDG_STATE_HOME:-$HOME/.local/state}/parlomo)
#   PARLOMO_SPEECH_WAV   a WAVE file to record from instead of the capture device
#   PARLOMO_SPEECH_PORT  port of the speech service (default 2225, the one Parlomo uses)
#   PARLOMO_WEB_PORT     port of the web services (default 2226, the one Parlomo uses)
#   PARLOMO_WEB_FILES    a folder the web services serve at "/" (web_services --files)
# Arguments are passed on to speech_service (see speech_service --help).
#
# Exits 0 when both were started or were already running, 1 when either cannot be started
# (the other is started all the same).
set -u

here=$(cd "$(dirname "$0")" && pwd)
log_dir=${PARLOMO_LOG_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/parlomo}

port_served() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# launch NAME VERB PROGRAM PORT LOG ARGS...: starts PROGRAM detached unless PORT is served.
# Sets launched_pid (empty when nothing was started); returns 1 when it cannot start.
launch() {
  local name=$1 verb=$2 program=$3 port=$4 log=$5
  shift 5
  launched_pid=
  if [ ! -x "$program" ]; then
    echo "runj.sh: cannot start the $name: $program is missing or not executable" >&2
    return 1
  fi
  if port_served "$port"; then
    echo "runj.sh: the $name $verb already running on port $port"
    return 0
  fi
  if ! mkdir -p "$log_dir"; then
    echo "runj.sh: cannot create the log folder $log_dir" >&2
    return 1
  fi
  # setsid: the service outlives the program that started us and its terminal.
  setsid nohup "$program" "$@" >>"$log" 2>&1 </dev/null &
  launched_pid=$!
  return 0
}

# await NAME PID PORT LOG: waits briefly so that a service that cannot start (port taken,
# bad option) is reported; returns 1 when it stopped.
await() {
  local name=$1 pid=$2 port=$3 log=$4
  for _ in $(seq 30); do
    if port_served "$port"; then
      echo "runj.sh: started the $name (pid $pid) on port $port; log: $log"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "runj.sh: the $name stopped at start; last lines of $log:" >&2
      tail -n 5 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "runj.sh: started the $name (pid $pid); port $port not open yet; log: $log"
  return 0
}

status=0

speech_port=${PARLOMO_SPEECH_PORT:-2225}
speech_log="$log_dir/speech_service.log"
speech_args=(--port "$speech_port")
if [ -n "${PARLOMO_SPEECH_WAV:-}" ]; then
  speech_args+=(--wav "$PARLOMO_SPEECH_WAV")
fi
launch "speech service" is "$here/speech_service" "$speech_port" "$speech_log" "${speech_args[@]}" "$@" || status=1
speech_pid=$launched_pid

web_port=${PARLOMO_WEB_PORT:-2226}
web_log="$log_dir/web_services.log"
web_args=(--port "$web_port")
if [ -n "${PARLOMO_WEB_FILES:-}" ]; then
  web_args+=(--files "$PARLOMO_WEB_FILES")
fi
launch "web services" are "$here/web_services" "$web_port" "$web_log" "${web_args[@]}" || status=1
web_pid=$launched_pid

# Both start at once; each is then awaited.
if [ -n "$speech_pid" ]; then
  await "speech service" "$speech_pid" "$speech_port" "$speech_log" || status=1
fi
if [ -n "$web_pid" ]; then
  await "web services" "$web_pid" "$web_port" "$web_log" || status=1
fi
exit $status
