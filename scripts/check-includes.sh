#!/usr/bin/env bash
# Checks that every file includes only from its own floor or the floors
# below it (README, "Layout"). Prints each include that reaches up and fails
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floors from the ground up. The platform's implementations (system/win32,
# system/sim) stand on system/ and are reached only through system/platform.h.
floors=(system config run commands removal completion app tools)

floor_of() {
  local top=${1%%/*} at
  for at in "${!floors[@]}"; do
    [[ ${floors[$at]} == "$top" ]] && { echo "$at"; return; }
  done
  echo -1
}

status=0
while IFS=: read -r file _ included; do
  included=${included#*\"}
  included=${included%%\"*}
  from=$(floor_of "$file")
  to=$(floor_of "$included")
  if ((from >= 0 && to > from)); then
    echo "check-includes: $file includes $included, a floor above its own" >&2
    status=1
  fi
done < <(git ls-files "${floors[@]/%//*.cpp}" "${floors[@]/%//*.h}" | xargs grep -H -n '^#include "' || true)
if ((status == 0)); then echo "check-includes: every include looks down (${floors[*]})"; fi
exit $status
