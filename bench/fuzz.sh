#!/usr/bin/env bash
# Longer fuzzing runs than the test suite makes: every target for the given
# number of seconds (default 300). Not part of CI.
# Usage: bench/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/fuzz.sh "${1:-300}"
