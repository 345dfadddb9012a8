#!/usr/bin/env bash
# The main command. Installs what is missing, builds the release binary, lays
# out the sample installation in demo/site/ and starts the server there on
# port 8080. On a fresh site the first visit registers the administrator;
# once that has happened this script restarts the server into the full
# service. Running it again stops the server it started before, refreshes
# the program and the sample files, and starts it again; the registered
# VADoda.db (users, edited definitions and pages) and the business databases
# are kept. Delete demo/site/ to start over.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

port=8080
site="$root/demo/site"
binary="$site/TavimoWebSystem:$port"   # the server takes its port from its own file name
pid_file="$site/server.pid"
log_file="$site/server.log"

say() { printf '%s\n' "$*"; }

install_and_build() {
  ./scripts/deps.sh inotify-tools
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j "$(nproc)" --target TavimoWebSystem
}

# The server that an earlier run of this script started, if it still runs.
previous_server() {
  [ -f "$pid_file" ] || return 1
  local pid
  pid="$(cat "$pid_file")"
  [ -n "$pid" ] && [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$binary" ] || return 1
  echo "$pid"
}

stop_server() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$pid_file"
}

lay_out_site() {
  mkdir -p "$site/menu" "$site/include" "$site/images/items"
  cp build/release/TavimoWebSystem "$binary.new"
  mv -f "$binary.new" "$binary"
  ./scripts/build_demo_db.sh "$site/VADoda_Init.db" >/dev/null
  cp -r demo/menu/. "$site/menu/"
  cp -r demo/include/. "$site/include/"
}

# Process ids of the programs listening on the demo port, as far as this user
# may see them.
listening_process_ids() {
  ss -Hltnp "sport = :$port" | grep -o 'pid=[0-9]*' | cut -d= -f2
}

# Reports a server that did not come up, with what it wrote since it started
# (the server names its own reason, e.g. "Binding of socket failed: 8080."),
# and ends this script with a failure.
server_failed() {
  local reason=$1 offset=$2
  say "$reason Its output ($log_file):"
  tail -c +"$((offset + 1))" "$log_file" | tail -n 20
  if [ -n "$(ss -Hltn "sport = :$port")" ]; then
    say "Another program listens on port $port:"
    ss -Hltnp "sport = :$port"
  fi
  rm -f "$pid_file"
  exit 1
}

# Starts the server in its own session so that it outlives this script, and
# returns once that very process holds the listening socket: another program
# on the port does not count as our server.
start_server() {
  local offset
  offset="$(stat -c %s "$log_file" 2>/dev/null || echo 0)"
  (cd "$site" && exec setsid "$binary" >>"$log_file" 2>&1 </dev/null) &
  server_pid=$!
  echo "$server_pid" >"$pid_file"
  for _ in $(seq 100); do
    kill -0 "$server_pid" 2>/dev/null || server_failed "The server stopped at once." "$offset"
    listening_process_ids | grep -qx "$server_pid" && return 0
    sleep 0.1
  done
  stop_server "$server_pid"
  server_failed "The server did not open port $port within 10 seconds; it has been stopped." "$offset"
}

print_addresses() {
  say "  http://localhost:$port/"
  local address
  for address in $(hostname -I 2>/dev/null); do
    case "$address" in *:*) ;; *) say "  http://$address:$port/" ;; esac
  done
}

administrator_registered() {
  local count
  count="$(sqlite3 -readonly "$site/VADoda.db" \
    "SELECT count(*) FROM 利用者情報 WHERE 所属 = 'Web管理者'" 2>/dev/null || echo 0)"
  [ "${count:-0}" -gt 0 ]
}

# Waits for the first-run registration: first for VADoda.db (only its
# existence is looked at while the server may still write it), then for the
# start page menu/index.html to be read, which happens when the browser has
# repeated the submission with the new credentials.
wait_for_registration() {
  inotifywait -qq -e open "$site/menu/index.html" &
  local watcher=$!
  trap 'kill "$watcher" 2>/dev/null; stop_server "$server_pid"; exit 130' INT TERM
  until [ -f "$site/VADoda.db" ]; do
    kill -0 "$server_pid" 2>/dev/null || { say "The server has stopped; see $log_file."; exit 1; }
    sleep 1
  done
  say "VADoda.db has been created; waiting for the browser to sign in with the new administrator..."
  for _ in $(seq 120); do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 1
  done
  kill "$watcher" 2>/dev/null || true
  sleep 1
  trap - INT TERM
}

main() {
  install_and_build
  local pid
  if pid="$(previous_server)"; then
    say "Stopping the demo server started before (process $pid)."
    stop_server "$pid"
  fi
  lay_out_site

  if [ ! -f "$site/VADoda.db" ]; then
    start_server
    say ""
    say "TavimoWebSystem is running for the first-run registration. Open:"
    print_addresses
    say ""
    say "The page asks for the administrator's name (管理者名) and password (パスワード)."
    say "After you press 登録 the browser asks for a name and password: enter the same"
    say "two again. The password also keys the enciphered sample database and cannot"
    say "be changed later. This script then restarts the server into the full service."
    say "(Ctrl-C stops the server.)"
    wait_for_registration
    stop_server "$server_pid"
    if ! administrator_registered; then
      say "The registration stored no administrator (the reason is in the page the"
      say "browser showed, or in $log_file). Removing demo/site/VADoda.db; run"
      say "./scripts/demo.sh again to retry."
      rm -f "$site/VADoda.db"
      exit 1
    fi
    say "Registration done; restarting the server into the full service."
  fi

  start_server
  say ""
  say "TavimoWebSystem serves the sample installation (process $server_pid). Open:"
  print_addresses
  say "and sign in with the administrator's name and password."
  say "Files: $site   Log: $log_file"
  say "Stop it with: kill \$(cat demo/site/server.pid)   Start it again: ./scripts/demo.sh"
}

main "$@"
