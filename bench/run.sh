#!/usr/bin/env bash
# Benchmarks of the release binary against reference programs measured in the
# same run, on loopback. Prints one line per figure: its value (a ratio against
# the reference, or memory in MiB), the goal, and the medians behind it.
# Nothing here fails on speed: a non-zero exit means the harness could not
# measure (build failed, the server did not start or answered wrongly).
#
# Environment: BENCH_QUICK=1 for a short smoke run with few samples,
# BENCH_JOBS for the build's parallelism, BENCH_KEEP=1 to keep the temporary
# folder (its path is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
export LC_ALL=C # byte lengths and number formats do not depend on the caller's locale

say() { echo "bench: $*" >&2; }
die() {
  say "$*"
  exit 1
}

if [ "${BENCH_QUICK:-0}" = 1 ]; then
  wrk_seconds=2 wrk_repeats=1 page_rounds=2 page_runs=10 submit_rounds=1
  log_rounds=1 log_small_runs=5 log_big_runs=2 upload_rounds=1
else
  wrk_seconds=5 wrk_repeats=3 page_rounds=5 page_runs=40 submit_rounds=3
  log_rounds=3 log_small_runs=15 log_big_runs=10 upload_rounds=3
fi
upload_bytes=$((256 * 1024 * 1024))
log_bytes=$((100 * 1024 * 1024))

# ---------------------------------------------------------------- build

./scripts/deps.sh wrk nginx
jobs=${BENCH_JOBS:-$(nproc)}
say "building the release binary"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target TavimoWebSystem >/dev/null
binary=$repo/build/release/TavimoWebSystem
client=$repo/build/release/bench_client
g++ -std=c++20 -O2 -Wall -Wextra -o "$client" bench/bench_client.cpp

[[ "$(/sbin/ip address show dev eth0 2>/dev/null)" == *"link/ether "* ]] ||
  die "no interface eth0 with a hardware address: the server cannot encipher passwords here"

# ---------------------------------------------------------------- processes

work=$(mktemp -d /tmp/tavimo-bench.XXXXXX)
chmod 755 "$work" # nginx's worker runs as another user and must reach the file
site=$work/site
server_pid=""
nginx_pid=""

stop_server() {
  [ -n "$server_pid" ] || return 0
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
stop_nginx() {
  [ -n "$nginx_pid" ] || return 0
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}
cleanup() {
  stop_server
  stop_nginx
  if [ "${BENCH_KEEP:-0}" = 1 ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Waits until the process listens on the port; false when it ended first.
wait_port() {
  local port=$1 pid=$2 i
  for ((i = 0; i < 6000; i++)); do
    [ -n "$(ss -Hltn "sport = :$port")" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

port=$("$client" free-port)
nginx_port=$("$client" free-port)
[ "$port" != "$nginx_port" ] || nginx_port=$("$client" free-port)

start_server() {
  "$site/TavimoWebSystem:$port" >>"$work/server.out" 2>>"$work/server.err" &
  server_pid=$!
  wait_port "$port" "$server_pid" ||
    die "the server did not start: $(tail -n 5 "$work/server.out" "$work/server.err")"
}
# A server on an empty log, so that no figure pays for earlier ones' lines.
fresh_server() {
  stop_server
  rm -f "$site/log.txt"
  start_server
}

start_nginx() {
  mkdir -p "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $site;
  }
}
EOF
  nginx -p "$work/nginx/" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  wait_port "$nginx_port" "$nginx_pid" || die "nginx did not start: $(cat "$work/nginx/error.log")"
}

# ---------------------------------------------------------------- requests

admin=bench
password=bench-pass-1
auth="Basic $(printf '%s:%s' "$admin" "$password" | base64 -w0)"
requests=$work/requests
mkdir -p "$requests"

enc() { printf '%s' "$1" | "$client" urlencode; }

# write_get FILE TARGET: an authenticated GET.
write_get() {
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\n\r\n' "$2" "$auth" >"$1"
}
# write_post FILE TARGET CONTENT_TYPE BODY_FILE [AUTHORIZATION]
write_post() {
  local size
  size=$(stat -c %s "$4")
  {
    printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\n' "$2"
    [ -z "${5:-}" ] || printf 'Authorization: %s\r\n' "$5"
    printf 'Content-Type: %s\r\nContent-Length: %s\r\n\r\n' "$3" "$size"
    cat "$4"
  } >"$1"
}

# ---------------------------------------------------------------- fixtures

say "preparing fixtures in $work"
mkdir -p "$site/images" "$site/include" "$site/menu"
cp "$binary" "$site/TavimoWebSystem:$port"
printf '<style>body { font-family: sans-serif; }</style>\n' >"$site/include/head.html"
printf '<!doctype html>\n<html lang="ja"><body><a href="/">メニュー</a></body></html>\n' \
  >"$site/menu/index.html"
head -c 4096 /dev/urandom >"$site/images/static4k.bin"
chmod 644 "$site/images/static4k.bin"

sqlite3 "$site/VADoda_Init.db" <<'EOF'
CREATE TABLE SQL(名称 TEXT, 実行権限 TEXT, データベース TEXT, 暗号化 TEXT,
                 入力開始時のSQL文等 TEXT, 入力一件分のSQL文等 TEXT, 表示用のSQL文等 TEXT);
CREATE TABLE HTML(名称 TEXT, 内容 TEXT);
CREATE TABLE メニュー(所属 TEXT, 親 TEXT, 子 TEXT, 孫 TEXT, 表題 TEXT, リンク TEXT);
INSERT INTO SQL VALUES
  ('商品一覧', 'Web管理者', './shop.db', '', '', '',
   'SELECT 番号, 品名, 分類, 数量, 単価, 更新日
      FROM 商品 ORDER BY 番号;'),
  ('商品一覧JSON', 'Web管理者', './shop.db', '', '', '',
   'SELECT 番号, 品名, 分類, 数量, 単価, 更新日
      FROM 商品 ORDER BY 番号;'),
  ('商品件数', 'Web管理者', './shop.db', '', '', '', 'SELECT count(*) AS 件数 FROM 商品;'),
  ('受注登録', 'Web管理者', './order.db', '', '',
   'INSERT INTO 受注(番号, 品名, 数量, 単価) VALUES(''「列:1」'', ''「列:2」'', ''「列:3」'', ''「列:4」'');',
   'SELECT count(*) AS 件数 FROM 受注;');
INSERT INTO HTML VALUES
  ('メニュー', '<!doctype html>
<html lang="ja">
<head><meta charset="UTF-8"><title>メニュー</title>【head.html】</head>
<body>
<h1>＠所属＠</h1>
<script>const menu = [＠メニュー＠];</script>
</body>
</html>'),
  ('一覧表', '<!doctype html>
<html lang="ja">
<head><meta charset="UTF-8"><title>＠SQL＠</title>【head.html】</head>
<body>
<h1>＠SQL＠ (＠所属＠, ＠HTML＠, port ＠Port＠)</h1>
<script>
const data = [＠データ＠];
const menu = [＠メニュー＠];
</script>
</body>
</html>'),
  ('SQL不明', '<p>＠SQL＠ は見つかりません</p>');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
INSERT INTO メニュー SELECT 'Web管理者', 'P' || (i / 4), 'C' || (i % 4), '', 'メニュー項目' || i,
                           '/?SQL=' || CASE i % 3 WHEN 0 THEN '商品一覧' ELSE '商品件数' END FROM n;
EOF

sqlite3 "$site/shop.db" <<'EOF'
CREATE TABLE 商品(番号 INTEGER PRIMARY KEY, 品名 TEXT, 分類 TEXT, 数量 INTEGER, 単価 REAL, 更新日 TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO 商品 SELECT i, '商品' || i, '分類' || (i % 10), i * 37 % 101, round(i * 1.25, 2),
                      date('2024-01-01', '+' || (i % 365) || ' days') FROM n;
EOF
sqlite3 "$work/order_empty.db" \
  'CREATE TABLE 受注(番号 INTEGER, 品名 TEXT, 数量 INTEGER, 単価 REAL);'

# The submission: 10,000 CSV rows in the field "CSV列", which is not the last
# form field, so that all rows run as one transaction. The reference runs the
# same INSERT statements, expanded, in one transaction of the sqlite3 shell.
awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "%d,注文品%d,%d,%.1f\n", i, i, i % 9 + 1, (i % 50) * 10.5 }' \
  >"$work/orders.csv"
{
  echo "BEGIN;"
  awk -F, '{ printf "INSERT INTO 受注(番号, 品名, 数量, 単価) VALUES('"'"'%s'"'"', '"'"'%s'"'"', '"'"'%s'"'"', '"'"'%s'"'"');\n", $1, $2, $3, $4 }' \
    "$work/orders.csv"
  echo "COMMIT;"
} >"$work/orders.sql"
{
  printf '%s=' "$(enc CSV列)"
  "$client" urlencode <"$work/orders.csv"
  printf '&%s=%s' "$(enc SQL)" "$(enc 受注登録)"
} >"$work/orders.form"
write_post "$requests/submit.http" / application/x-www-form-urlencoded "$work/orders.form" "$auth"

write_get "$requests/menu.http" /
write_get "$requests/html.http" "/?SQL=$(enc 商品一覧)"
write_get "$requests/json.http" "/?SQL=$(enc 商品一覧JSON)"
write_get "$requests/small.http" "/?SQL=$(enc 商品件数)"

# The log of the log-growth figure: START and END lines as the server writes them.
log_block="----START---- 2024-05-01 09:12:34 567ms IPAddress:192.0.2.10 User:$admin(Web管理者) SQL:商品一覧
==== END ==== 2024-05-01 09:12:34 612ms IPAddress:192.0.2.10 User:$admin(Web管理者) HTML:一覧表
"
block_bytes=$(printf '%s\n' "$log_block" | wc -c)
{ yes -- "$log_block" || true; } | head -n $((3 * ((log_bytes + block_bytes - 1) / block_bytes))) >"$work/big-log.txt"

# The upload: one multipart part of 256 MiB, posted to "/upload".
head -c "$upload_bytes" /dev/urandom >"$work/upload.bin"
boundary="----TavimoBench$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf -v part_head -- '--%s\r\nContent-Disposition: form-data; name="input"; filename="big.bin"\r\nContent-Type: application/octet-stream\r\n\r\n' "$boundary"
printf -v part_tail -- '\r\n--%s--\r\n' "$boundary"
{
  printf 'POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\n' "$auth"
  printf 'Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %s\r\n\r\n' \
    "$boundary" $((${#part_head} + upload_bytes + ${#part_tail}))
  printf '%s' "$part_head"
  cat "$work/upload.bin"
  printf '%s' "$part_tail"
} >"$requests/upload.http"

# The administrator is registered by the server itself: its first-run page
# copies VADoda_Init.db to VADoda.db and stores the enciphered password.
say "registering the administrator"
printf '%s=%s&%s=%s' "$(enc 管理者名)" "$(enc "$admin")" "$(enc パスワード)" "$(enc "$password")" \
  >"$work/register.form"
write_post "$requests/register.http" / application/x-www-form-urlencoded "$work/register.form"
start_server
"$client" send "$port" "$requests/register.http" >"$work/register.response"
stop_server
[ "$(sqlite3 "$site/VADoda.db" "SELECT count(*) FROM 利用者情報 WHERE 所属 = 'Web管理者'" 2>/dev/null)" = 1 ] ||
  die "the registration stored no administrator: $(head -c 400 "$work/register.response")"
cp "$work/order_empty.db" "$site/order.db"

# ---------------------------------------------------------------- figures

samples=$work/samples
mkdir -p "$samples"

median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { if (NR == 0) exit 1; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
count() { wc -l <"$1" | tr -d ' '; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
proc_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }

# figure NAME VALUE OPERATOR GOAL UNIT DETAIL: one output line.
figure() {
  local verdict
  verdict=$(awk -v v="$2" -v op="$3" -v g="$4" 'BEGIN {
    ok = (op == ">=") ? v >= g : (op == "<=") ? v <= g : v < g; print ok ? "met" : "NOT met" }')
  printf '%-26s %10s   %-10s %-8s %s\n' "$1" "$2$5" "$3 $4$5" "$verdict" "$6"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
printf '# TavimoWebSystem benchmarks, %s; machine: nproc %s, %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "$(nproc)" "${cpu:-unknown CPU}"
printf '%-26s %10s   %-10s %-8s %s\n' figure value goal result "medians behind it"

# Idle memory: a server that has started and served nothing.
say "idle memory"
fresh_server
sleep 0.5
figure "idle resident memory" "$(mib "$(proc_kib VmRSS)")" "<" 8 " MiB" \
  "VmRSS after start-up (VmHWM $(mib "$(proc_kib VmHWM)") MiB)"

# Static location against nginx (one worker, keep-alive off) serving the same file.
say "static location (wrk, ${wrk_repeats}x${wrk_seconds}s per server and connection count)"
printf 'GET /images/static4k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >"$requests/static.http"
start_nginx
for p in "$port" "$nginx_port"; do
  "$client" time-http --expect "Content-Length: 4096" "$p" "$requests/static.http" >/dev/null
done
# run_wrk PORT CONNECTIONS THREADS OUT: appends the requests per second to
# OUT, and to OUT.errors the socket errors and the answers other than 2xx.
run_wrk() {
  local out rps
  out=$(wrk -t"$3" -c"$2" -d"${wrk_seconds}s" "http://127.0.0.1:$1/images/static4k.bin")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  [ -n "$rps" ] || die "wrk gave no figure: $out"
  echo "$rps" >>"$4"
  awk '/Socket errors/ { for (i = 3; i <= NF; i++) socket += $i + 0 } /Non-2xx/ { other += $NF }
       END { print socket + 0, other + 0 }' <<<"$out" >>"$4.errors"
}
for connections in 1 16; do
  threads=$((connections < 4 ? connections : 4))
  for ((r = 0; r < wrk_repeats; r++)); do
    run_wrk "$port" "$connections" "$threads" "$samples/static-$connections"
    run_wrk "$nginx_port" "$connections" "$threads" "$samples/nginx-$connections"
  done
  ours=$(median "$samples/static-$connections")
  theirs=$(median "$samples/nginx-$connections")
  # wrk counts a read error for every answer that closes the connection
  # without saying so beforehand, as ours do (no "Connection" header).
  errors=$(awk '{ socket += $1; other += $2 } END { printf "%d socket errors, %d non-2xx", socket, other }' \
    "$samples/static-$connections.errors")
  figure "static, $connections connection$([ "$connections" = 1 ] || echo s)" "$(ratio "$ours" "$theirs")" ">=" 1 "" \
    "TavimoWebSystem $ours req/s, nginx $theirs req/s ($wrk_repeats wrk runs of ${wrk_seconds} s; ours: $errors)"
done
stop_nginx

# Authentication floor and displays: rounds that interleave the network tool,
# the menu page and the two displays, so that the machine's load falls on all.
say "pages ($page_rounds rounds of $page_runs)"
fresh_server
for ((r = 0; r < page_rounds; r++)); do
  "$client" time-exec --runs "$page_runs" --warmup 2 -- /sbin/ip address show dev eth0 >>"$samples/ip"
  "$client" time-http --runs "$page_runs" --warmup 2 --expect "メニュー項目12" "$port" \
    "$requests/menu.http" >>"$samples/menu"
  "$client" time-http --runs "$page_runs" --warmup 2 --expect '"商品1000"' "$port" \
    "$requests/html.http" >>"$samples/html"
  "$client" time-http --runs "$page_runs" --warmup 2 --expect '"品名":"商品1000"' "$port" \
    "$requests/json.http" >>"$samples/json"
done
ip_us=$(median "$samples/ip")
menu_us=$(median "$samples/menu")
html_us=$(median "$samples/html")
json_us=$(median "$samples/json")
n=$(count "$samples/menu")
figure "authentication floor" "$(ratio "$menu_us" "$ip_us")" "<=" 1.15 "" \
  "menu page $(ms "$menu_us"), /sbin/ip address show dev eth0 $(ms "$ip_us") ($n each)"
figure "display 1000 rows, HTML" "$(ratio "$html_us" "$menu_us")" "<=" 1.5 "" \
  "display $(ms "$html_us"), menu page $(ms "$menu_us") ($n each)"
figure "display 1000 rows, JSON" "$(ratio "$json_us" "$menu_us")" "<=" 1.5 "" \
  "display $(ms "$json_us"), menu page $(ms "$menu_us") ($n each)"

# Submission of 10,000 CSV rows against the sqlite3 shell running the same
# expanded statements in one transaction, each on a fresh copy of the table.
say "submission ($submit_rounds rounds)"
fresh_server
for ((r = 0; r < submit_rounds; r++)); do
  "$client" time-exec --runs 1 --warmup $((r == 0)) --stdin "$work/orders.sql" \
    --prepare "cp '$work/order_empty.db' '$work/reference.db'" -- sqlite3 "$work/reference.db" \
    >>"$samples/sqlite3"
  "$client" time-http --runs 1 --warmup $((r == 0)) --expect '"10000"' \
    --prepare "cp '$work/order_empty.db' '$site/order.db'" "$port" "$requests/submit.http" \
    >>"$samples/submit"
done
dump='SELECT * FROM 受注 ORDER BY rowid;'
[ "$(sqlite3 "$site/order.db" "$dump" | md5sum)" = "$(sqlite3 "$work/reference.db" "$dump" | md5sum)" ] ||
  say "WARNING: the submission stored other rows than the reference statements"
sqlite3_us=$(median "$samples/sqlite3")
submit_us=$(median "$samples/submit")
figure "submission 10000 rows" "$(ratio "$submit_us" "$sqlite3_us")" "<=" 1.3 "" \
  "submission $(ms "$submit_us"), sqlite3 shell $(ms "$sqlite3_us") ($(count "$samples/submit") each)"

# Log growth: the same small page with an empty log and with 100 MiB of log.
say "log growth ($log_rounds rounds)"
for ((r = 0; r < log_rounds; r++)); do
  fresh_server
  "$client" time-http --runs "$log_small_runs" --warmup 1 --expect '"1000"' "$port" \
    "$requests/small.http" >>"$samples/log-empty"
  stop_server
  cp "$work/big-log.txt" "$site/log.txt"
  start_server
  "$client" time-http --runs "$log_big_runs" --warmup 1 --expect '"1000"' "$port" \
    "$requests/small.http" >>"$samples/log-big"
done
stop_server
rm -f "$site/log.txt"
empty_us=$(median "$samples/log-empty")
big_us=$(median "$samples/log-big")
figure "log growth" "$(ratio "$big_us" "$empty_us")" "<=" 1.05 "" \
  "page with 100 MiB log.txt $(ms "$big_us") ($(count "$samples/log-big")), with empty log $(ms "$empty_us") ($(count "$samples/log-empty"))"

# Upload of 256 MiB to "/upload" (stored, then sent back) against cp of the file.
say "upload ($upload_rounds rounds)"
fresh_server
for ((r = 0; r < upload_rounds; r++)); do
  "$client" time-exec --runs 1 --prepare "rm -f '$work/copy.bin'" -- \
    cp "$work/upload.bin" "$work/copy.bin" >>"$samples/cp"
  "$client" time-http --runs 1 --expect "Content-Length: $upload_bytes" \
    --prepare "rm -f '$site/images/big.bin'" "$port" "$requests/upload.http" >>"$samples/upload"
done
peak_kib=$(proc_kib VmHWM)
stop_server
cmp -s "$site/images/big.bin" "$work/upload.bin" || say "WARNING: the stored upload differs from the sent file"
cp_us=$(median "$samples/cp")
upload_us=$(median "$samples/upload")
figure "upload 256 MiB, memory" "$(mib "$peak_kib")" "<" 32 " MiB" \
  "peak resident (VmHWM) of a fresh server after $(count "$samples/upload") uploads"
figure "upload 256 MiB, time" "$(ratio "$upload_us" "$cp_us")" "<=" 3 "" \
  "upload with download $(ms "$upload_us"), cp $(ms "$cp_us") ($(count "$samples/upload") each)"
