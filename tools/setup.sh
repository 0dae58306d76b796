#!/usr/bin/env bash
# Installs every build and test dependency on a Debian 12 machine.
# Quick when everything is already installed: apt is only consulted for what is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache bison python3
  libonig-dev libcrypto++-dev zlib1g-dev libgtest-dev libedit-dev
  python3-pefile icoutils
  clang libclang-rt-14-dev
  # the key and signature tests check our texts against the standard command-line tool
  openssl
  # the Date tests convert local times in fixed zones (UTC, Asia/Tokyo, Europe/Berlin)
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
