#!/usr/bin/env bash
# Browser tests of the sample installation: ./tests/browser/run.sh [BINARY]
# (default build/release/TavimoWebSystem). Installs Debian's chromium and the
# npm packages when missing, builds VADoda_Init.db from demo/ and runs every
# tests/browser/*.test.mjs in headless Chromium, each against fresh sites on
# free ports.
# Screenshots go to build/browser/. Exits 0 with a message, without testing,
# only when Chromium cannot be installed on this machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

binary="$(readlink -f "${1:-build/release/TavimoWebSystem}")"
[ -x "$binary" ] || { echo "browser tests: no server binary at $binary (build it first)" >&2; exit 1; }

if [ ! -x /usr/bin/chromium ]; then
  if ! ./scripts/deps.sh chromium || [ ! -x /usr/bin/chromium ]; then
    echo "browser tests: SKIPPED, Debian's chromium cannot be installed on this machine"
    exit 0
  fi
fi
./scripts/deps.sh
# A Japanese font, so that the screenshots show text rather than boxes.
./scripts/deps.sh fonts-ipafont-gothic || echo "browser tests: no Japanese font installed; screenshots will show boxes"
command -v node >/dev/null && command -v npm >/dev/null || ./scripts/deps.sh nodejs npm

cd tests/browser
if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
cd "$root"

out="$root/build/browser"
mkdir -p "$out"
./scripts/build_demo_db.sh "$out/VADoda_Init.db" >/dev/null

TAVIMO_BINARY="$binary" TAVIMO_INIT_DB="$out/VADoda_Init.db" TAVIMO_DEMO="$root/demo" \
  TAVIMO_GUIDE="$root/docs/authoring.md" TAVIMO_SHOTS="$out" node --test tests/browser/*.test.mjs
echo "browser tests: screenshots in $out"
