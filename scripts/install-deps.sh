#!/usr/bin/env bash
# Installs, only where missing, every Debian package the project builds, tests and runs with.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git curl python3
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  qcoro-qt6-dev
  libsimdjson-dev libzstd-dev
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  libcpp-httplib-dev libssl-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  hyperfine wrk time strace
  xvfb xauth trayer xfce4-panel xfconf dunst fonts-noto-color-emoji fonts-dejavu-core chromium
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream dpkg-dev systemd
)

missing=()
# The real assistants' harness runs on Node.js; one from elsewhere (with its own npm) will do.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
