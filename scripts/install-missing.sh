#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet (none is
# fetched when all are present). Used by the set-up, benchmark and picture
# scripts.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
  -o DPkg::Lock::Timeout=240 --no-install-recommends "${missing[@]}"
