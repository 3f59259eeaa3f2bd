#!/usr/bin/env bash
# Installs the Debian packages listed in tools/debian-packages.txt that are not
# installed yet, one short line per set of packages (a set is the group under
# one "# title" line). The package manager's own output goes to
# build/install-deps.log and is shown only when an install fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log="$(dirname "$here")/build/install-deps.log"

declare -a titles=() sets=()
title="packages"
while read -r line; do
  [[ -z "$line" ]] && continue
  if [[ "$line" == \#* ]]; then
    # The title up to its first comma, semicolon or bracket.
    title="${line#\#}"
    title="${title# }"
    title="${title%%[,;(]*}"
    title="${title% }"
    continue
  fi
  dpkg-query -W -f='${Status}' "$line" 2>/dev/null | grep -q "install ok installed" && continue
  if [[ ${#titles[@]} -gt 0 && "${titles[-1]}" == "$title" ]]; then
    sets[-1]+=" $line"
  else
    titles+=("$title")
    sets+=("$line")
  fi
done < "$here/debian-packages.txt"
[[ ${#sets[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
mkdir -p "$(dirname "$log")"
: > "$log"

fail() {
  echo "failed; the package manager said:" >&2
  cat "$log" >&2
  echo "(full log: $log)" >&2
  exit 1
}

printf 'Updating the package lists... '
"${sudo_cmd[@]}" apt-get update >> "$log" 2>&1 || { echo; fail; }
echo done
for i in "${!sets[@]}"; do
  what="${titles[$i]}: ${sets[$i]}"
  count=$(wc -w <<< "${sets[$i]}")
  [[ ${#what} -gt 72 ]] && what="${titles[$i]} ($count packages)"
  printf 'Installing %s... ' "$what"
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends ${sets[$i]} >> "$log" 2>&1 ||
    { echo; fail; }
  echo done
done
