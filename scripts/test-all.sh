#!/usr/bin/env bash
# Runs every suite: native (unit and window), web unit, service, browser end to end,
# then the format and lint checks (clang-tidy is left to `make lint`: it takes minutes).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
failed=()

step() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

step native  scripts/test-env.sh ctest --test-dir build --output-on-failure -j"$(nproc)"
step service scripts/test-env.sh bash -c 'cd backend && venv/bin/python -m pytest -q tests'
step web     bash -c 'cd web && npx vitest run'
step e2e     scripts/test-env.sh bash -c 'cd web && npm run --silent e2e'
step lint    bash scripts/lint.sh check

if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
