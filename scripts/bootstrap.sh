#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the program.
# Safe to run again: each step is skipped when its result is already there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

APT_PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  nlohmann-json3-dev libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev openssl libssl-dev ca-certificates
  xvfb xauth libxtst6 xdg-utils procps iproute2
  python3 python3-venv python3-fastapi python3-uvicorn python3-httpx python3-pytest
  python3-anyio python3-docx python3-uvloop python3-httptools
  nodejs npm chromium
  clang-format clang-tidy black flake8
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node and npm may come from elsewhere than Debian; do not fight an existing install.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Web interface dependencies, from the committed lock file.
if [ -f "$root/web/package-lock.json" ]; then
  stamp="$root/web/node_modules/.bootstrap-stamp"
  if [ ! -f "$stamp" ] || [ "$root/web/package-lock.json" -nt "$stamp" ]; then
    (cd "$root/web" && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi

# The service's environment: Debian's Python with its packages visible.
if [ ! -x "$root/backend/venv/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$root/backend/venv"
fi
echo "bootstrap: ready"
