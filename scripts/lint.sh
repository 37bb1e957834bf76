#!/usr/bin/env bash
# Formatters and linters of every layer.
#   lint.sh check   formatters in check mode, eslint, flake8 (what `make test` runs)
#   lint.sh format  rewrites every file in place
#   lint.sh lint    clang-tidy over src/ (needs build/compile_commands.json), eslint, flake8
# Fails naming each file that is not formatted or that a linter reports.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mode="${1:-check}"
failed=()

run() {
  local name="$1"; shift
  if ! "$@"; then failed+=("$name"); fi
}

# C++ sources of the program, its tests and tools; fixtures are data.
cpp_files() {
  find src tests/native tools bench/native \
    -path '*/fixtures' -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print 2>/dev/null | sort
}

cpp_format_check() {
  # One line per file that differs from its formatted form.
  cpp_files | xargs -r -P "$(nproc)" -I{} sh -c \
    'clang-format --dry-run -Werror "$1" 2>/dev/null || { echo "not formatted (clang-format): $1"; exit 1; }' _ {}
}

clang_tidy() {
  if [ ! -f build/compile_commands.json ]; then
    echo "clang-tidy: build/compile_commands.json is missing; run make build first"
    return 1
  fi
  run-clang-tidy -quiet -p build -j "$(nproc)" "^$root/src/"
}

web_bin() { (cd web && "node_modules/.bin/$1" "${@:2}"); }
eslint_check() { web_bin eslint --max-warnings 0 .; }
flake8_check() { (cd backend && flake8 .); }

case "$mode" in
  check)
    run clang-format cpp_format_check
    run prettier web_bin prettier --check --log-level warn .
    run black bash -c 'cd backend && black --check .'
    run eslint eslint_check
    run flake8 flake8_check
    ;;
  format)
    cpp_files | xargs -r clang-format -i && web_bin prettier --write --log-level warn . && (cd backend && black --quiet .)
    exit $?
    ;;
  lint)
    run clang-tidy clang_tidy
    run eslint eslint_check
    run flake8 flake8_check
    ;;
  *)
    echo "usage: $0 [check|format|lint]" >&2
    exit 2
    ;;
esac

if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]} (make format rewrites the formatting; linter findings need a hand fix)"
  exit 1
fi
echo "lint: ok"
