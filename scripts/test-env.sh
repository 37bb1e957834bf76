#!/usr/bin/env bash
# Runs a command in a throw-away user environment: its own network namespace,
# HOME and XDG folders, a private D-Bus session with an unlocked keyring (the
# credential store), and a virtual display.
set -euo pipefail
# A private network namespace with its own loopback: port 8000 and the other
# test ports never collide with another run or a running program.
if [ -z "${QA_NETNS:-}" ]; then
  export QA_NETNS=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n -- "$0" "$@"
  fi
elif [ "${QA_NETNS}" = 1 ]; then
  export QA_NETNS=2
  ip link set lo up 2>/dev/null || true
fi
if [ -z "${QA_TEST_ENV:-}" ]; then
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/qa-env.XXXXXX")"
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
         XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" QA_TEST_ENV=1
  trap 'rm -rf "$tmp"' EXIT
  # Always a virtual display of our own: an outer one may not be reachable
  # from inside the private network namespace.
  unset DISPLAY WAYLAND_DISPLAY
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$@"
  exit $?
fi
# Inside the session: unlock a keyring for the Secret Service.
if [ -z "${QA_KEYRING_UP:-}" ]; then
  eval "$(printf 'qa-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export QA_KEYRING_UP=1
fi
exec "$@"
