#!/usr/bin/env bash
# Runs a command in a throw-away user environment: its own HOME and XDG folders,
# a private D-Bus session with an unlocked keyring (the credential store), and a
# virtual display when none is set.
set -euo pipefail
if [ -z "${QA_TEST_ENV:-}" ]; then
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/qa-env.XXXXXX")"
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
         XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" QA_TEST_ENV=1
  trap 'rm -rf "$tmp"' EXIT
  if [ -z "${DISPLAY:-}" ]; then
    exec_prefix=(xvfb-run -a -s "-screen 0 1920x1080x24")
  else
    exec_prefix=()
  fi
  "${exec_prefix[@]}" dbus-run-session -- "$0" "$@"
  exit $?
fi
# Inside the session: unlock a keyring for the Secret Service.
if [ -z "${QA_KEYRING_UP:-}" ]; then
  eval "$(printf 'qa-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export QA_KEYRING_UP=1
fi
exec "$@"
