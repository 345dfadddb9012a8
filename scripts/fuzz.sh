#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from its seed corpus for a short
# while. Exits non-zero when a target finds a crash, a leak or a broken
# invariant; the input that caused it is kept under build/fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds per target, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3}
./scripts/deps.sh clang-14 libclang-rt-14-dev

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMO_FUZZ=ON -DTAVIMO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
targets=()
for source in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# New inputs go to a scratch corpus; the seeds in the repository stay as
# they are. Temporary files of the targets go to a folder removed at the end.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

failed=()
total_runs=0
for target in "${targets[@]}"; do
  corpus="$scratch/corpus/$target"
  mkdir -p "$corpus" "$scratch/tmp"
  seeds=tests/fuzz/corpus/${target%_fuzz}
  [ -d "$seeds" ] || seeds=""
  dictionary=()
  case ${target%_fuzz} in
    sql_markers | template_markers | date_markers | script_jumps)
      dictionary=(-dict=tests/fuzz/dict/markers.dict) ;;
    http_reader | request_fields | static_location | origin_check)
      dictionary=(-dict=tests/fuzz/dict/request.dict) ;;
  esac
  log="$build/artifacts/$target.log"
  if TMPDIR="$scratch/tmp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${dictionary[@]}" \
    "$corpus" $seeds >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    total_runs=$((total_runs + ${runs:-0}))
    printf '%-28s ok      %10s runs\n' "$target" "${runs:-?}"
  else
    failed+=("$target")
    printf '%-28s FAILED  (see %s)\n' "$target" "$log"
    grep -E 'ERROR|runtime error|invariant broken|Test unit written' "$log" | head -n 5 || true
  fi
done

echo "fuzzing: ${#targets[@]} targets, $total_runs executions, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
