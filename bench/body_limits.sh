#!/usr/bin/env bash
# Peak resident memory of the server through request bodies that test the
# form text it may hold (32 MiB), each without and with valid credentials,
# each on a fresh server:
# - bodies far larger than the limit: a 300 MiB URL-encoded POST ("form") and
#   a 300 MiB multipart POST of one field without a file name ("multipart");
# - bodies the limit lets through, 4 KiB under it: the same two kinds;
# - a 300 MiB multipart POST of nothing but part headers: about 4,800 parts
#   whose header line fills almost 64 KiB ("part heads"), without
#   credentials only, as an anonymous client sends it.
# Prints one line per figure in the form of bench/run.sh (value, goal, met or
# not, what lies behind it). Nothing fails on memory: a non-zero exit means
# the harness could not measure.
#
# Environment: BENCH_JOBS for the build's parallelism, BENCH_BINARY to use a
# binary already built (the build is skipped), BENCH_KEEP=1 to keep the
# temporary folder. Runs as root or with sudo, like the other scripts; needs
# the interface eth0 (the administrator's password is enciphered with it).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

say() { echo "bench: $*" >&2; }
die() {
  say "$*"
  exit 1
}

body_mib=300
limit_mib=32
goal_mib=64

binary=${BENCH_BINARY:-}
if [ -z "$binary" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j "${BENCH_JOBS:-$(nproc)}" --target TavimoWebSystem >/dev/null
  binary=$PWD/build/release/TavimoWebSystem
fi
command -v sqlite3 >/dev/null || ./scripts/deps.sh sqlite3
[[ "$(/sbin/ip address show dev eth0 2>/dev/null)" == *"link/ether "* ]] ||
  die "no interface eth0 with a hardware address: no administrator can be registered here"

work=$(mktemp -d /tmp/tavimo-body-limits.XXXXXX)
site=$work/site
server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
cleanup() {
  stop_server
  if [ "${BENCH_KEEP:-0}" = 1 ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The client: sends a head and a body of BYTES bytes made on the fly, in
# pieces of about 1 MiB, and stops sending when the server closes; prints the
# status line it got, or "closed" when the server answered nothing.
cat >"$work/client.py" <<'EOF_PY'
import socket, sys
port, kind, size, auth = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
MIB = 1 << 20

def filled(head, tail):
    # head, then "v" up to `size` bytes in all, then tail
    yield head
    left = size - len(head) - len(tail)
    while left > 0:
        yield b"v" * min(MIB, left)
        left -= MIB
    yield tail

def part_heads():
    # Parts of one header line each, the whole head just under 64 KiB, and
    # one byte of data; the closing delimiter after as many as fit.
    pad = 65536 - 200
    part = (b'--B\r\nContent-Disposition: form-data; name="p"; x="' + b"h" * pad +
            b'"\r\n\r\nv\r\n')
    tail = b"--B--\r\n"
    count = (size - len(tail)) // len(part)
    for _ in range(count):
        yield part
    yield b"x" * (size - len(tail) - count * len(part))  # inside the last part's data
    yield tail

if kind == "form":
    ctype = "application/x-www-form-urlencoded"
    body = filled(b"SQL=x&big=", b"")
elif kind == "multipart":
    ctype = "multipart/form-data; boundary=B"
    body = filled(b'--B\r\nContent-Disposition: form-data; name="big"\r\n\r\n', b"\r\n--B--\r\n")
else:
    ctype = "multipart/form-data; boundary=B"
    body = part_heads()
head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
if auth:
    head += "Authorization: " + auth + "\r\n"
head += "Content-Type: %s\r\nContent-Length: %d\r\n\r\n" % (ctype, size)
s = socket.create_connection(("127.0.0.1", port))
try:
    s.sendall(head.encode())
    for piece in body:
        s.sendall(piece)
    s.shutdown(socket.SHUT_WR)
except OSError:
    pass
answer = b""
try:
    while True:
        got = s.recv(65536)
        if not got:
            break
        answer += got
except OSError:
    pass
print(answer.split(b"\r\n", 1)[0].decode("latin-1") if answer else "closed")
EOF_PY

mkdir -p "$site/images" "$site/include" "$site/menu"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cp "$binary" "$site/TavimoWebSystem:$port"
sqlite3 "$site/VADoda_Init.db" <<'EOF_SQL'
CREATE TABLE SQL(名称 TEXT, 実行権限 TEXT, データベース TEXT, 暗号化 TEXT,
                 入力開始時のSQL文等 TEXT, 入力一件分のSQL文等 TEXT, 表示用のSQL文等 TEXT);
CREATE TABLE HTML(名称 TEXT, 内容 TEXT);
CREATE TABLE メニュー(所属 TEXT, 親 TEXT, 子 TEXT, 孫 TEXT, 表題 TEXT, リンク TEXT);
INSERT INTO HTML VALUES ('メニュー', '<html><body>＠メニュー＠</body></html>');
EOF_SQL

start_server() {
  "$site/TavimoWebSystem:$port" >>"$work/server.out" 2>>"$work/server.err" &
  server_pid=$!
  local i
  for ((i = 0; i < 500; i++)); do
    [ -n "$(ss -Hltn "sport = :$port")" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.02
  done
  die "the server did not start: $(tail -n 5 "$work/server.out" "$work/server.err")"
}

admin=bench
password=bench-pass-1
auth="Basic $(printf '%s:%s' "$admin" "$password" | base64 -w0)"
start_server
python3 - "$port" "$admin" "$password" <<'EOF_PY' >/dev/null
import socket, sys, urllib.parse
body = urllib.parse.urlencode({"管理者名": sys.argv[2], "パスワード": sys.argv[3]}).encode()
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
          b"Content-Length: %d\r\n\r\n" % len(body) + body)
while s.recv(65536):
    pass
EOF_PY
stop_server
[ -f "$site/VADoda.db" ] || die "the registration made no VADoda.db"

figure() {
  local verdict
  verdict=$(awk -v v="$2" -v g="$3" 'BEGIN { print v < g ? "met" : "NOT met" }')
  printf '%-30s %10s   %-10s %-8s %s\n' "$1" "$2 MiB" "< $3 MiB" "$verdict" "$4"
}

# measure NAME KIND BYTES WHO: one figure, on a fresh server.
measure() {
  local answer peak_kib
  start_server
  answer=$(python3 "$work/client.py" "$port" "$2" "$3" \
    "$([ "$4" = "no auth" ] || printf '%s' "$auth")")
  peak_kib=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$server_pid/status")
  stop_server
  figure "$1, $4" "$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$goal_mib" \
    "peak resident (VmHWM) of a fresh server; answer: $answer"
}

large=$((body_mib << 20))
under=$(((limit_mib << 20) - 4096))
for kind in form multipart; do
  for who in "no auth" auth; do
    measure "$kind ${body_mib} MiB" "$kind" "$large" "$who"
  done
done
for kind in form multipart; do
  for who in "no auth" auth; do
    measure "$kind < ${limit_mib} MiB" "$kind" "$under" "$who"
  done
done
measure "part heads ${body_mib} MiB" heads "$large" "no auth"
