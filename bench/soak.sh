#!/usr/bin/env bash
# Soak test (run by hand, not part of CI): a mixed load of menu pages,
# displays, multi-record submissions and static files from sixteen clients
# for ten minutes against the release binary on loopback. Afterwards the
# server's open descriptors and child processes must be back where they
# started, its resident memory may have grown by no more than the request
# log it keeps in memory (plus a small allowance), and every record of every
# submission must be in the database exactly once.
# Usage: bench/soak.sh [seconds, default 600] [clients, default 16]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-600}
clients=${2:-16}
records=3  # numbered records per submission

./scripts/deps.sh curl sqlite3
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTAVIMO_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target TavimoWebSystem >/dev/null

site=$(mktemp -d)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap 'stop_server; rm -rf "$site"' EXIT

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 30000))
until port_is_free "$port"; do port=$((20000 + RANDOM % 30000)); done
binary="$site/TavimoWebSystem:$port"
base="http://127.0.0.1:$port"
cp build/release/TavimoWebSystem "$binary"

# The installation: definitions, templates and menu come with VADoda_Init.db;
# the administrator is registered through the server's own first-run page,
# so the stored password is enciphered under this machine's phrase.
sqlite3 "$site/VADoda_Init.db" <<'SQL'
CREATE TABLE SQL(名称, 実行権限, データベース, 暗号化, 入力開始時のSQL文等, 入力一件分のSQL文等, 表示用のSQL文等);
INSERT INTO SQL VALUES('注文登録', '', './soak.db', '',
  'CREATE TABLE IF NOT EXISTS 注文(提出, 行, 品名);',
  'INSERT INTO 注文 VALUES(''「提出」'', ''「行番号」'', ''「品名」'');',
  'SELECT 提出, 行, 品名 FROM 注文 WHERE 提出 = ''「提出」'' ORDER BY rowid;');
INSERT INTO SQL VALUES('一覧', '', './soak.db', '', '', '',
  'CREATE TABLE IF NOT EXISTS 注文(提出, 行, 品名);
SELECT 提出, 行, 品名 FROM 注文 ORDER BY rowid DESC LIMIT 20;');
CREATE TABLE HTML(名称, 内容);
INSERT INTO HTML VALUES('一覧表', '<html><body>【header.html】＠データ＠ ＠所属＠ 『今日』</body></html>');
INSERT INTO HTML VALUES('メニュー', '<html><body>＠メニュー＠ ＠所属＠</body></html>');
INSERT INTO HTML VALUES('SQL不明', 'unknown ＠SQL＠');
CREATE TABLE メニュー(所属, 親, 子, 孫, 名称);
INSERT INTO メニュー VALUES('Web管理者', 1, 1, 1, '注文登録');
INSERT INTO メニュー VALUES('Web管理者', 1, 2, 1, '一覧');
SQL
mkdir -p "$site/menu" "$site/include" "$site/images"
echo '<html><body>start</body></html>' >"$site/menu/index.html"
echo '<h1>soak</h1>' >"$site/include/header.html"
head -c 65536 /dev/urandom >"$site/images/static.bin"

start_server() {
  "$binary" >"$site/server.out" 2>"$site/server.err" &
  server_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "$base/images/none" && return 0
    sleep 0.1
  done
  echo "the server did not start" >&2
  cat "$site/server.err" >&2
  exit 1
}

user=soak
password=soak-pass
start_server
curl -s -o /dev/null --data-urlencode "管理者名=$user" --data-urlencode "パスワード=$password" "$base/"
stop_server
start_server

auth=(-u "$user:$password")
error_page="SQLite実行エラー"
enc() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' '%%' | sed 's/%$//' | tr a-f A-F; }
sql_register="SQL=$(enc 注文登録)"
sql_list="SQL=$(enc 一覧)"

# One client: requests of the four kinds in turn until the deadline. Each
# submission carries its own id; the client notes whether it was confirmed.
client() {
  local id=$1 deadline=$2 n=0 out kind body
  out="$site/client-$id"
  : >"$out.confirmed"
  : >"$out.unconfirmed"
  local requests=0 failures=0
  while [ "$(date +%s)" -lt "$deadline" ]; do
    kind=$((n % 4))
    n=$((n + 1))
    requests=$((requests + 1))
    case $kind in
      0) body=$(curl -s -f --max-time 120 "${auth[@]}" "$base/") || { failures=$((failures + 1)); continue; } ;;
      1) body=$(curl -s -f --max-time 120 "${auth[@]}" "$base/?$sql_list") || { failures=$((failures + 1)); continue; } ;;
      2)
        local submission="c$id-$n" form="$sql_register&$(enc 提出)=c$id-$n"
        for r in $(seq "$records"); do form+="&$(enc 行番号):$r=$r&$(enc 品名):$r=item$r"; done
        if body=$(curl -s -f --max-time 120 "${auth[@]}" --data "$form" "$base/") &&
          [[ $body != *"$error_page"* ]]; then
          echo "$submission" >>"$out.confirmed"
        else
          echo "$submission" >>"$out.unconfirmed"
          failures=$((failures + 1))
        fi
        continue
        ;;
      3) curl -s -f --max-time 120 -o /dev/null "$base/images/static.bin" || failures=$((failures + 1)); continue ;;
    esac
    [[ $body == *"$error_page"* ]] && failures=$((failures + 1))
  done
  echo "$requests $failures" >"$out.counts"
}

descriptors() { find "/proc/$server_pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }
children() { awk -v p="$server_pid" '$4 == p' /proc/[0-9]*/stat 2>/dev/null | wc -l; }
log_bytes() { stat -c %s "$site/log.txt" 2>/dev/null || echo 0; }

# Warm up every path once so that libraries and caches are in place.
curl -s -o /dev/null "${auth[@]}" "$base/"
curl -s -o /dev/null "${auth[@]}" "$base/?$sql_list"
curl -s -o /dev/null "${auth[@]}" --data "$sql_register&$(enc 提出)=warm" "$base/"
curl -s -o /dev/null "$base/images/static.bin"
sleep 1
fd_before=$(descriptors)
rss_before=$(resident_kib)
children_before=$(children)
log_before=$(log_bytes)

echo "soak: $clients clients for $seconds s on port $port"
deadline=$(($(date +%s) + seconds))
for id in $(seq "$clients"); do client "$id" "$deadline" & done
wait_clients() { for job in $(jobs -p); do [ "$job" != "$server_pid" ] && wait "$job"; done; }
wait_clients
sleep 2

fd_after=$(descriptors)
rss_after=$(resident_kib)
children_after=$(children)
log_after=$(log_bytes)

requests=0
failures=0
for id in $(seq "$clients"); do
  read -r r f <"$site/client-$id.counts"
  requests=$((requests + r))
  failures=$((failures + f))
done
cat "$site"/client-*.confirmed | sort >"$site/confirmed"
cat "$site"/client-*.unconfirmed | sort >"$site/unconfirmed"
stop_server

# Rows per submission id in the database: confirmed ones hold all their
# records once; unconfirmed ones all or none; no id twice.
sqlite3 -separator ' ' "$site/soak.db" \
  "SELECT 提出, count(*), count(DISTINCT 行) FROM 注文 WHERE 提出 != 'warm' GROUP BY 提出" \
  >"$site/stored"
problems=0
while read -r submission count distinct; do
  if [ "$count" -ne "$records" ] || [ "$distinct" -ne "$records" ]; then
    echo "submission $submission: $count rows ($distinct records) instead of $records" >&2
    problems=$((problems + 1))
  fi
done <"$site/stored"
missing=$(comm -23 "$site/confirmed" <(cut -d' ' -f1 "$site/stored" | sort) | wc -l)
stray=$(comm -13 <(sort "$site/confirmed" "$site/unconfirmed") <(cut -d' ' -f1 "$site/stored" | sort) | wc -l)

log_growth_kib=$(((log_after - log_before) / 1024))
rss_growth_kib=$((rss_after - rss_before))
allowance_kib=$((16 * 1024 + 2 * log_growth_kib))

echo "requests served:        $requests ($failures failed or refused)"
echo "submissions confirmed:  $(wc -l <"$site/confirmed") (unconfirmed: $(wc -l <"$site/unconfirmed"))"
echo "rows stored:            $(awk '{ s += $2 } END { print s + 0 }' "$site/stored")"
echo "descriptors:            $fd_before before, $fd_after after"
echo "resident memory (KiB):  $rss_before before, $rss_after after (log grew by $log_growth_kib KiB)"
echo "child processes:        $children_before before, $children_after after"

status=0
[ "$problems" -eq 0 ] || { echo "FAIL: $problems submissions stored partly or twice"; status=1; }
[ "$missing" -eq 0 ] || { echo "FAIL: $missing confirmed submissions missing"; status=1; }
[ "$stray" -eq 0 ] || { echo "FAIL: $stray stored submissions that were never sent"; status=1; }
[ "$fd_after" -le "$fd_before" ] || { echo "FAIL: descriptors leaked"; status=1; }
[ "$children_after" -le "$children_before" ] || { echo "FAIL: child processes left"; status=1; }
[ "$rss_growth_kib" -le "$allowance_kib" ] || { echo "FAIL: memory grew by $rss_growth_kib KiB"; status=1; }
[ "$status" -eq 0 ] && echo "soak passed"
exit "$status"
