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
# A port that another user's process listens on is not ours: nothing is started on it, and
# Parlomo must not use it (whatever answers there could read what it is sent and decide
# what it gets back).
#
# Exits 0 when both were started or were already running; 3 when a port is served by another
# user; 1 when either cannot be started. The other service is started all the same.
set -u
# The logs and their folder are the user's only; the services inherit this too.
umask 077

here=$(cd "$(dirname "$0")" && pwd)
log_dir=${PARLOMO_LOG_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/parlomo}
me=$(id -u)

port_served() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# port_owners PORT: the user ids of the sockets listening on PORT for connections to
# 127.0.0.1 (bound to a loopback or to every address), one a line, from the kernel's socket
# tables. Columns: sl local_address rem_address st ... uid; 0A is a listening socket.
port_owners() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v port="$hex" '
    $4 == "0A" {
      split($2, local_end, ":")
      if (local_end[2] != port) next
      address = local_end[1]
      # every address; 127.x.y.z (the last byte printed last); ::ffff:127.x.y.z
      if (address ~ /^0+$/ || (length(address) == 8 && address ~ /7F$/) ||
          address ~ /^0000000000000000FFFF0000[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]7F$/)
        print $8
    }' | sort -u
}

# foreign_owner PORT: prints the first user id other than ours listening on PORT, if any.
foreign_owner() {
  local uid
  for uid in $(port_owners "$1"); do
    if [ "$uid" != "$me" ]; then
      echo "$uid"
      return 0
    fi
  done
  return 1
}

# private_log_folder: creates the log folder, or narrows ours to the user when an earlier
# version left it open to others (never a shared folder such as /tmp, which is sticky).
private_log_folder() {
  if ! mkdir -p "$log_dir"; then
    echo "runj.sh: cannot create the log folder $log_dir" >&2
    return 1
  fi
  if [ -O "$log_dir" ] && [ ! -k "$log_dir" ]; then chmod 700 "$log_dir"; fi
  return 0
}

# launch NAME VERB PROGRAM PORT LOG ARGS...: starts PROGRAM detached unless PORT is served.
# Sets launched_pid (empty when nothing was started); returns 1 when it cannot start, 3 when
# another user serves PORT.
launch() {
  local name=$1 verb=$2 program=$3 port=$4 log=$5
  shift 5
  launched_pid=
  if [ ! -x "$program" ]; then
    echo "runj.sh: cannot start the $name: $program is missing or not executable" >&2
    return 1
  fi
  local other
  if other=$(foreign_owner "$port"); then
    echo "runj.sh: port $port is served by another user (uid $other); the $name $verb not started and Parlomo will not use it" >&2
    return 3
  fi
  if port_served "$port"; then
    echo "runj.sh: the $name $verb already running on port $port"
    return 0
  fi
  private_log_folder || return 1
  if [ -f "$log" ] && [ -O "$log" ]; then chmod 600 "$log"; fi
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
# note STATUS: keeps the most telling exit status: another user's port over a failed start.
note() {
  if [ "$1" = 3 ] || { [ "$1" != 0 ] && [ "$status" = 0 ]; }; then status=$1; fi
}

launch "speech service" is "$here/speech_service" "$speech_port" "$speech_log" "${speech_args[@]}" "$@"
note $?
speech_pid=$launched_pid

web_port=${PARLOMO_WEB_PORT:-2226}
web_log="$log_dir/web_services.log"
web_args=(--port "$web_port")
if [ -n "${PARLOMO_WEB_FILES:-}" ]; then
  web_args+=(--files "$PARLOMO_WEB_FILES")
fi
launch "web services" are "$here/web_services" "$web_port" "$web_log" "${web_args[@]}"
note $?
web_pid=$launched_pid

# Both start at once; each is then awaited.
if [ -n "$speech_pid" ]; then
  await "speech service" "$speech_pid" "$speech_port" "$speech_log" || note 1
fi
if [ -n "$web_pid" ]; then
  await "web services" "$web_pid" "$web_port" "$web_log" || note 1
fi
exit $status
