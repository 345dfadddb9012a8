#!/usr/bin/env bash
# Benchmarks of the release binary against reference programs measured in the
# same run, on loopback. Prints one line per figure: its value (a ratio against
# the reference, or memory in MiB), the goal, whether it is met, the spread
# (interquartile range of the samples behind it) and the medians behind it;
# the load average at the start and at the end of the run frame the lines.
# Every pair of a figure is timed in alternating order, so neither side always
# pays for going first.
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
  wrk_seconds=2 wrk_repeats=2 page_runs=30 submit_runs=3 log_rounds=2 log_runs=5
  upload_runs=2 cpu_rounds=3 cpu_batch=40 rows_rounds=2 csv_runs=1 marker_budget=5
  download_runs=5 startup_runs=5
else
  wrk_seconds=5 wrk_repeats=3 page_runs=200 submit_runs=9 log_rounds=9 log_runs=10
  upload_runs=9 cpu_rounds=9 cpu_batch=100 rows_rounds=5 csv_runs=3 marker_budget=30
  download_runs=15 startup_runs=21
fi
download_bytes=$((64 * 1024 * 1024))
upload_bytes=$((256 * 1024 * 1024))
log_bytes=$((100 * 1024 * 1024))
big_rows=100000
csv_rows=1000000

# ---------------------------------------------------------------- build

./scripts/deps.sh wrk nginx php-cli php-sqlite3
jobs=${BENCH_JOBS:-$(nproc)}
say "building the release binary"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target TavimoWebSystem >/dev/null
binary=$repo/build/release/TavimoWebSystem
client=$repo/build/release/bench_client
g++ -std=c++20 -O2 -Wall -Wextra -o "$client" bench/bench_client.cpp
marker_timing=$repo/build/release/date_marker_timing
g++ -std=c++20 -O2 -Wall -Wextra -Isrc -o "$marker_timing" bench/date_marker_timing.cpp \
  build/release/libtavimo_core.a $(pkg-config --libs nettle) -ldl

[[ "$(/sbin/ip address show dev eth0 2>/dev/null)" == *"link/ether "* ]] ||
  die "no interface eth0 with a hardware address: the server cannot encipher passwords here"

# ---------------------------------------------------------------- processes

work=$(mktemp -d /tmp/tavimo-bench.XXXXXX)
chmod 755 "$work" # nginx's worker runs as another user and must reach the file
site=$work/site
server_pid=""
nginx_pid=""
php_pid=""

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
stop_php() {
  [ -n "$php_pid" ] || return 0
  kill "$php_pid" 2>/dev/null || true
  wait "$php_pid" 2>/dev/null || true
  php_pid=""
}
cleanup() {
  stop_server
  stop_nginx
  stop_php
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
php_port=$("$client" free-port)
while [ "$php_port" = "$port" ] || [ "$php_port" = "$nginx_port" ]; do php_port=$("$client" free-port); done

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

# PHP's built-in server (one process, no request log) running the reference
# script of the CPU figure on the same installation.
start_php() {
  BENCH_SITE=$site php -q -S "127.0.0.1:$php_port" -t "$site" "$repo/bench/php_reference.php" \
    >"$work/php.out" 2>&1 &
  php_pid=$!
  wait_port "$php_port" "$php_pid" || die "PHP did not start: $(cat "$work/php.out")"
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
head -c "$download_bytes" /dev/urandom >"$site/images/static64m.bin"
chmod 644 "$site/images/static4k.bin" "$site/images/static64m.bin"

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
   'SELECT count(*) AS 件数 FROM 受注;'),
  ('受注CSV', 'Web管理者', './csv_order.db', '', '',
   'INSERT INTO 受注(番号, 品名, 数量, 単価) VALUES(''「列:1」'', ''「列:2」'', ''「列:3」'', ''「列:4」'');',
   'SELECT count(*) AS 件数 FROM 受注;'),
  ('大一覧', 'Web管理者', './big.db', '', '', '',
   'SELECT 番号, 品名, 分類, 数量, 単価, 更新日 FROM 商品 ORDER BY 番号;'),
  ('大一覧千', 'Web管理者', './big.db', '', '', '',
   'SELECT 番号, 品名, 分類, 数量, 単価, 更新日 FROM 商品 ORDER BY 番号 LIMIT 1000;'),
  ('大一覧零', 'Web管理者', './big.db', '', '', '',
   'SELECT 番号, 品名, 分類, 数量, 単価, 更新日 FROM 商品 ORDER BY 番号 LIMIT 0;');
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
sqlite3 "$site/big.db" <<EOF
CREATE TABLE 商品(番号 INTEGER PRIMARY KEY, 品名 TEXT, 分類 TEXT, 数量 INTEGER, 単価 REAL, 更新日 TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $big_rows)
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
write_get "$requests/big.http" "/?SQL=$(enc 大一覧)"
write_get "$requests/big1000.http" "/?SQL=$(enc 大一覧千)"
write_get "$requests/big0.http" "/?SQL=$(enc 大一覧零)"

# The uploaded CSV file: 1,000,000 rows of 44 bytes, sent as the file of the
# field "CSVファイル". An empty field "CSV列" that is not the last form field
# (parts are listed from the last to the first) makes all rows one
# transaction, as in the submission above.
awk -v rows="$csv_rows" 'BEGIN { for (i = 1; i <= rows; i++)
  printf "%07d,%s%07d,%d,%11.1f\n", i, "csvorder-item-", i, i % 9 + 1, (i % 50) * 10.5 }' \
  >"$work/csv_orders.csv"
csv_boundary="----TavimoBenchCsv$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
{
  printf -- '--%s\r\nContent-Disposition: form-data; name="SQL"\r\n\r\n受注CSV\r\n' "$csv_boundary"
  printf -- '--%s\r\nContent-Disposition: form-data; name="CSV列"\r\n\r\n\r\n' "$csv_boundary"
  printf -- '--%s\r\nContent-Disposition: form-data; name="CSVファイル"; filename="orders.csv"\r\n' "$csv_boundary"
  printf 'Content-Type: text/csv\r\n\r\n'
  cat "$work/csv_orders.csv"
  printf -- '\r\n--%s--\r\n' "$csv_boundary"
} >"$work/csv_upload.body"
write_post "$requests/csv_upload.http" / "multipart/form-data; boundary=$csv_boundary" \
  "$work/csv_upload.body" "$auth"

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
cp "$work/order_empty.db" "$site/csv_order.db"

# ---------------------------------------------------------------- figures

samples=$work/samples
mkdir -p "$samples"

# quantile FILE Q [COLUMN]: the Q-quantile (0 to 1) of a column of numbers,
# linear between neighbouring ranks.
quantile() {
  awk -v c="${3:-1}" '{ print $c }' "$1" | sort -g | awk -v q="$2" '{ v[NR] = $1 }
    END { if (NR == 0) exit 1; h = (NR - 1) * q + 1; lo = int(h)
          print (lo < NR) ? v[lo] + (h - lo) * (v[lo + 1] - v[lo]) : v[NR] }'
}
median() { quantile "$1" 0.5 "${2:-1}"; }
count() { wc -l <"$1" | tr -d ' '; }
# iqr FILE FORMAT [COLUMN]: the interquartile range of a column as "IQR a-b".
iqr() {
  printf "IQR $2-$2" "$(quantile "$1" 0.25 "${3:-1}")" "$(quantile "$1" 0.75 "${3:-1}")"
}
# pair_ratios IN OUT: the ratio of the two columns of every pair.
pair_ratios() { awk '{ printf "%.6f\n", $1 / $2 }' "$1" >"$2"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
proc_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
# Starts the peak resident memory (VmHWM) of the server afresh from its
# present resident memory.
reset_peak() { echo 5 >"/proc/$server_pid/clear_refs"; }

# cpu_ns PID: the CPU time (user + system) that the process has used so far,
# in nanoseconds, summed over its threads: the precise count behind utime +
# stime. A child process (the network tool) is a process of its own and is
# not counted.
cpu_ns() {
  local total=0 ns task
  for task in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$task"
    total=$((total + ns))
  done
  echo "$total"
}
# cpu_per_request PID PORT REQUEST EXPECT COUNT: the process's CPU time per
# exchange, in microseconds, over COUNT exchanges.
cpu_per_request() {
  local before after
  before=$(cpu_ns "$1")
  "$client" time-http --runs "$5" --expect "$4" "$2" "$3" >/dev/null
  after=$(cpu_ns "$1")
  awk -v d=$((after - before)) -v n="$5" 'BEGIN { printf "%.1f\n", d / n / 1000 }'
}

# figure NAME VALUE OPERATOR GOAL UNIT SPREAD DETAIL: one output line.
figure() {
  local verdict
  verdict=$(awk -v v="$2" -v op="$3" -v g="$4" 'BEGIN {
    ok = (op == ">=") ? v >= g : (op == "<=") ? v <= g : v < g; print ok ? "met" : "NOT met" }')
  printf '%-30s %10s   %-13s %-8s %-16s %s\n' "$1" "$2$5" "$3 $4$5" "$verdict" "$6" "$7"
}

# pair_figure NAME GOAL SAMPLES A_LABEL B_LABEL
pair_figure() {
  pair_ratios "$3" "$3.ratios"
  local a b
  a=$(median "$3" 1)
  b=$(median "$3" 2)
  figure "$1" "$(ratio "$a" "$b")" "<=" "$2" "" "$(iqr "$3.ratios" %.2f)" \
    "$4 $(ms "$a"), $5 $(ms "$b") ($(count "$3") pairs)"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
printf '# TavimoWebSystem benchmarks, %s%s; machine: nproc %s, %s; load average at the start: %s\n' \
  "$(date -u '+%Y-%m-%d %H:%M UTC')" "$([ "${BENCH_QUICK:-0}" = 1 ] && echo ", quick run")" \
  "$(nproc)" "${cpu:-unknown CPU}" "$(load_average)"
printf '%-30s %10s   %-13s %-8s %-16s %s\n' figure value goal result spread "medians behind it"

# Start-up: from the spawn of the server until its port accepts, against
# find -L walking the tree that start-up searches for the SQLite library, in
# pairs, the order alternating. find ends with status 1 when it meets a link
# loop, as it does in /usr/lib on some machines.
say "start-up ($startup_runs pairs)"
"$client" time-pair --runs "$startup_runs" --warmup 1 --start "$port" "$site/TavimoWebSystem:$port" -- \
  --any-status --exec find -L /usr/lib -name 'libsqlite3.so.*' >"$samples/startup"
pair_figure "start-up" 1.0 "$samples/startup" "until the port accepts" "find -L /usr/lib"

# Idle memory: a server that has started and served nothing.
say "idle memory"
fresh_server
sleep 0.5
figure "idle resident memory" "$(mib "$(proc_kib VmRSS)")" "<" 8 " MiB" "-" \
  "VmRSS after start-up (VmHWM $(mib "$(proc_kib VmHWM)") MiB)"

# Static location against nginx (one worker, keep-alive off) serving the same
# file; the server that goes first alternates from one repeat to the next.
say "static location (wrk, ${wrk_repeats}x${wrk_seconds}s per server and connection count)"
printf 'GET /images/static4k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >"$requests/static.http"
start_nginx
for p in "$port" "$nginx_port"; do
  "$client" time-http --expect "Content-Length: 4096" "$p" "$requests/static.http" >/dev/null
done
# run_wrk PORT CONNECTIONS THREADS: prints the requests per second, then the
# socket errors and the answers other than 2xx.
run_wrk() {
  local out rps
  out=$(wrk -t"$3" -c"$2" -d"${wrk_seconds}s" "http://127.0.0.1:$1/images/static4k.bin")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  [ -n "$rps" ] || die "wrk gave no figure: $out"
  awk -v rps="$rps" '/Socket errors/ { for (i = 3; i <= NF; i++) socket += $i + 0 }
       /Non-2xx/ { other += $NF } END { print rps, socket + 0, other + 0 }' <<<"$out"
}
for connections in 1 16; do
  threads=$((connections < 4 ? connections : 4))
  pairs=$samples/static-$connections
  for ((r = 0; r < wrk_repeats; r++)); do
    if ((r % 2 == 0)); then
      ours=$(run_wrk "$port" "$connections" "$threads")
      theirs=$(run_wrk "$nginx_port" "$connections" "$threads")
    else
      theirs=$(run_wrk "$nginx_port" "$connections" "$threads")
      ours=$(run_wrk "$port" "$connections" "$threads")
    fi
    echo "$ours $theirs" >>"$pairs"
  done
  ours=$(median "$pairs" 1)
  theirs=$(median "$pairs" 4)
  # wrk counts a read error for every answer that closes the connection
  # without saying so beforehand, as ours do (no "Connection" header).
  errors=$(awk '{ socket += $2; other += $3 } END { printf "%d socket errors, %d non-2xx", socket, other }' "$pairs")
  awk '{ print $1 / $4 }' "$pairs" >"$pairs.ratios"
  figure "static, $connections connection$([ "$connections" = 1 ] || echo s)" "$(ratio "$ours" "$theirs")" \
    ">=" 1 "" "$(iqr "$pairs.ratios" %.2f)" \
    "TavimoWebSystem $ours req/s, nginx $theirs req/s ($wrk_repeats wrk runs of ${wrk_seconds} s; ours: $errors)"
done

# A 64 MiB file of the static location against nginx serving the same file,
# each download timed whole and read as fast as the client can: the pace
# that the server asks of its readers must cost such a client nothing.
say "static 64 MiB download ($download_runs pairs)"
printf 'GET /images/static64m.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >"$requests/static64m.http"
"$client" time-pair --runs "$download_runs" --warmup 1 \
  --expect "Content-Length: $download_bytes" --http "$port" "$requests/static64m.http" -- \
  --expect "Content-Length: $download_bytes" --http "$nginx_port" "$requests/static64m.http" \
  >"$samples/download"
pair_figure "static 64 MiB download" 1.1 "$samples/download" "TavimoWebSystem" "nginx"
stop_nginx

# Authentication floor and displays: each page against its reference in
# pairs timed side by side, the order alternating from pair to pair.
say "pages ($page_runs pairs each)"
fresh_server
"$client" time-pair --runs "$page_runs" --warmup 2 --expect "メニュー項目12" --http "$port" "$requests/menu.http" \
  -- --exec /sbin/ip address show dev eth0 >"$samples/auth"
pair_figure "authentication floor" 1.15 "$samples/auth" "menu page" "/sbin/ip address show dev eth0"
"$client" time-pair --runs "$page_runs" --warmup 2 --expect '"商品1000"' --http "$port" "$requests/html.http" \
  -- --expect "メニュー項目12" --http "$port" "$requests/menu.http" >"$samples/html"
pair_figure "display 1000 rows, HTML" 1.5 "$samples/html" "display" "menu page"
"$client" time-pair --runs "$page_runs" --warmup 2 --expect '"品名":"商品1000"' --http "$port" \
  "$requests/json.http" -- --expect "メニュー項目12" --http "$port" "$requests/menu.http" >"$samples/json"
pair_figure "display 1000 rows, JSON" 1.5 "$samples/json" "display" "menu page"

# The server's own CPU per 1000-row page against PHP's built-in server
# running bench/php_reference.php for the same page: batches of requests,
# the server that goes first alternating from round to round.
say "CPU per page against PHP ($cpu_rounds rounds of $cpu_batch requests each)"
start_php
php_request=$requests/php.http
sed "s/^Host: 127.0.0.1/Host: 127.0.0.1:$php_port/" "$requests/html.http" >"$php_request"
body_of() { "$client" send "$1" "$2" | sed '1,/^\r$/d' | sed "s/port $1/port PORT/"; }
[ "$(body_of "$port" "$requests/html.http" | md5sum)" = "$(body_of "$php_port" "$php_request" | md5sum)" ] ||
  say "WARNING: the PHP reference's page differs from the server's"
cpu_per_request "$server_pid" "$port" "$requests/html.http" '"商品1000"' 10 >/dev/null
cpu_per_request "$php_pid" "$php_port" "$php_request" '"商品1000"' 10 >/dev/null
for ((r = 0; r < cpu_rounds; r++)); do
  if ((r % 2 == 0)); then
    ours=$(cpu_per_request "$server_pid" "$port" "$requests/html.http" '"商品1000"' "$cpu_batch")
    theirs=$(cpu_per_request "$php_pid" "$php_port" "$php_request" '"商品1000"' "$cpu_batch")
  else
    theirs=$(cpu_per_request "$php_pid" "$php_port" "$php_request" '"商品1000"' "$cpu_batch")
    ours=$(cpu_per_request "$server_pid" "$port" "$requests/html.http" '"商品1000"' "$cpu_batch")
  fi
  echo "$ours $theirs" >>"$samples/cpu"
done
stop_php
pair_ratios "$samples/cpu" "$samples/cpu.ratios"
ours=$(median "$samples/cpu" 1)
theirs=$(median "$samples/cpu" 2)
figure "own CPU per page vs PHP" "$(ratio "$ours" "$theirs")" "<=" 0.5 "" "$(iqr "$samples/cpu.ratios" %.2f)" \
  "1000-row page: server $ours us, PHP $theirs us of CPU per request ($cpu_rounds x $cpu_batch each; the network tool not counted)"

# Large displays: the peak resident memory of a 100,000-row page against
# its response size, and the CPU per row at 100,000 rows against 1,000 rows
# of the same table, each less the CPU of the same page with no rows.
say "large display ($rows_rounds rounds)"
fresh_server
for ((r = 0; r < rows_rounds; r++)); do
  reset_peak
  size=$("$client" send "$port" "$requests/big.http" | wc -c)
  echo "$(proc_kib VmHWM) $size" >>"$samples/big-memory"
done
grep -q '"商品100000"' <("$client" send "$port" "$requests/big.http") ||
  die "the 100,000-row page is incomplete"
peak_kib=$(median "$samples/big-memory" 1)
size_bytes=$(median "$samples/big-memory" 2)
goal_mib=$(awk -v b="$size_bytes" 'BEGIN { printf "%.1f", 2 * b / 1048576 + 16 }')
awk '{ printf "%.1f\n", $1 / 1024 }' "$samples/big-memory" >"$samples/big-memory.mib"
figure "display $big_rows rows, memory" "$(mib "$peak_kib")" "<=" "$goal_mib" " MiB" \
  "$(iqr "$samples/big-memory.mib" %.1f)" \
  "peak resident (VmHWM) for a response of $(mib $((size_bytes / 1024))) MiB; goal 2 x response + 16 MiB"
big_batch=$((cpu_batch / 20 > 2 ? cpu_batch / 20 : 2))
for ((r = 0; r < rows_rounds; r++)); do
  order=(big big1000 big0)
  ((r % 2 == 0)) || order=(big0 big1000 big)
  for page in "${order[@]}"; do
    case $page in
      big) big_cpu=$(cpu_per_request "$server_pid" "$port" "$requests/big.http" '"商品100000"' "$big_batch") ;;
      big1000) k_cpu=$(cpu_per_request "$server_pid" "$port" "$requests/big1000.http" '"商品1000"' "$cpu_batch") ;;
      big0) zero_cpu=$(cpu_per_request "$server_pid" "$port" "$requests/big0.http" "大一覧零" "$cpu_batch") ;;
    esac
  done
  echo "$big_cpu $k_cpu $zero_cpu" >>"$samples/big-cpu"
done
awk -v n="$big_rows" '{ printf "%.6f\n", (($1 - $3) / n) / (($2 - $3) / 1000) }' "$samples/big-cpu" \
  >"$samples/big-cpu.ratios"
big_cpu=$(median "$samples/big-cpu" 1)
k_cpu=$(median "$samples/big-cpu" 2)
zero_cpu=$(median "$samples/big-cpu" 3)
figure "display CPU per row" "$(awk -v b="$big_cpu" -v k="$k_cpu" -v z="$zero_cpu" -v n="$big_rows" \
  'BEGIN { printf "%.2f", ((b - z) / n) / ((k - z) / 1000) }')" "<=" 1.2 "" \
  "$(iqr "$samples/big-cpu.ratios" %.2f)" \
  "CPU per page: $big_rows rows $(ms "$big_cpu"), 1000 rows $(ms "$k_cpu"), no rows $(ms "$zero_cpu") ($rows_rounds rounds)"

# Submission of 10,000 CSV rows against the sqlite3 shell running the same
# expanded statements in one transaction, each on a fresh copy of the table.
say "submission ($submit_runs pairs)"
fresh_server
"$client" time-pair --runs "$submit_runs" --warmup 1 --expect '"10000"' \
  --prepare "cp '$work/order_empty.db' '$site/order.db'" --http "$port" "$requests/submit.http" -- \
  --stdin "$work/orders.sql" --prepare "cp '$work/order_empty.db' '$work/reference.db'" \
  --exec sqlite3 "$work/reference.db" >"$samples/submit"
dump='SELECT * FROM 受注 ORDER BY rowid;'
[ "$(sqlite3 "$site/order.db" "$dump" | md5sum)" = "$(sqlite3 "$work/reference.db" "$dump" | md5sum)" ] ||
  say "WARNING: the submission stored other rows than the reference statements"
pair_figure "submission 10000 rows" 1.3 "$samples/submit" "submission" "sqlite3 shell"

# Log growth: the same small page with an empty log and with 100 MiB of log,
# a fresh server for each; which goes first alternates from round to round.
say "log growth ($log_rounds rounds)"
# log_side empty|big: times the small page on a fresh server into log-SIDE.
log_side() {
  stop_server
  if [ "$1" = big ]; then cp "$work/big-log.txt" "$site/log.txt"; else rm -f "$site/log.txt"; fi
  start_server
  "$client" time-http --runs "$log_runs" --warmup 1 --expect '"1000"' "$port" "$requests/small.http" \
    >"$samples/log-$1"
}
for ((r = 0; r < log_rounds; r++)); do
  if ((r % 2 == 0)); then log_side big && log_side empty; else log_side empty && log_side big; fi
  echo "$(median "$samples/log-big") $(median "$samples/log-empty")" >>"$samples/log"
done
stop_server
rm -f "$site/log.txt"
pair_figure "log growth" 1.05 "$samples/log" "page with 100 MiB log.txt" "with an empty log"

# An uploaded CSV file of 1,000,000 rows (44 MB) run as one transaction:
# peak resident memory during the request, and resident memory once the
# request is over.
say "uploaded CSV file ($csv_runs runs)"
fresh_server
for ((r = 0; r < csv_runs; r++)); do
  cp "$work/order_empty.db" "$site/csv_order.db"
  reset_peak
  us=$("$client" time-http --runs 1 --expect "\"$csv_rows\"" "$port" "$requests/csv_upload.http")
  sleep 0.5
  echo "$(proc_kib VmHWM) $(proc_kib VmRSS) $us" >>"$samples/csv"
done
awk '{ printf "%.1f %.1f\n", $1 / 1024, $2 / 1024 }' "$samples/csv" >"$samples/csv.mib"
csv_mb=$(awk -v b="$(stat -c %s "$work/csv_orders.csv")" 'BEGIN { printf "%.0f", b / 1e6 }')
figure "CSV file $csv_rows rows, peak" "$(mib "$(median "$samples/csv" 1)")" "<" 64 " MiB" \
  "$(iqr "$samples/csv.mib" %.1f 1)" \
  "peak resident (VmHWM) for a $csv_mb MB file; request $(ms "$(median "$samples/csv" 3)") ($csv_runs runs)"
figure "CSV file $csv_rows rows, after" "$(mib "$(median "$samples/csv" 2)")" "<" 16 " MiB" \
  "$(iqr "$samples/csv.mib" %.1f 2)" "resident (VmRSS) half a second after the response"
stop_server

# Date markers: the conversion of one line of N markers, time per marker at
# 1,000,000 markers against 1,000 (bench/date_marker_timing.cpp). A count
# that would take longer than the budget is skipped and the largest measured
# one stands in for it.
say "date markers ($rows_rounds rounds)"
for ((r = 0; r < rows_rounds; r++)); do
  "$marker_timing" "$marker_budget" 1000 10000 100000 1000000 >"$samples/markers-round"
  cat "$samples/markers-round" >>"$samples/markers-all"
  awk '$2 != "skipped" { n = $1; per = $3 } NR == 1 { first = $3 } END { print per, first, n }' \
    "$samples/markers-round" >>"$samples/markers"
done
pair_ratios "$samples/markers" "$samples/markers.ratios"
largest=$(awk '{ print $3 }' "$samples/markers" | sort -g | head -n 1)
skipped=$(awk '$2 == "skipped" { print "; " $1 " markers skipped: one line would take about " $3 " s" }' \
  "$samples/markers-round")
figure "date markers, per marker" "$(ratio "$(median "$samples/markers" 1)" "$(median "$samples/markers" 2)")" \
  "<=" 1.2 "" "$(iqr "$samples/markers.ratios" %.2f)" \
  "$largest markers $(median "$samples/markers" 1) ns, 1000 markers $(median "$samples/markers" 2) ns per marker$skipped"

# Upload of 256 MiB to "/upload" (stored, then sent back) against cp of the file.
say "upload ($upload_runs pairs)"
fresh_server
"$client" time-pair --runs "$upload_runs" --expect "Content-Length: $upload_bytes" \
  --prepare "rm -f '$site/images/big.bin'" --http "$port" "$requests/upload.http" -- \
  --prepare "rm -f '$work/copy.bin'" --exec cp "$work/upload.bin" "$work/copy.bin" >"$samples/upload"
peak_kib=$(proc_kib VmHWM)
stop_server
cmp -s "$site/images/big.bin" "$work/upload.bin" || say "WARNING: the stored upload differs from the sent file"
figure "upload 256 MiB, memory" "$(mib "$peak_kib")" "<" 32 " MiB" "-" \
  "peak resident (VmHWM) of a fresh server after $(count "$samples/upload") uploads"
pair_figure "upload 256 MiB, time" 3 "$samples/upload" "upload with download" "cp"

# Memory through large form bodies, measured by its own script when present.
if [ -f bench/body_limits.sh ]; then
  say "body limits (bench/body_limits.sh)"
  BENCH_BINARY=$binary BENCH_CLIENT=$client BENCH_WORK=$work/body_limits bash bench/body_limits.sh
fi

printf '# load average at the end: %s\n' "$(load_average)"
