#!/usr/bin/env bash
# Checks that every file includes only from its own floor or the floors
# below it (README, "Layout"), and that inside a floor the files stand in an
# order too: no include circle, where a header and its source count as one
# (run_log.cpp including run_state.h while run_state.h includes run_log.h is
# one). Prints each include that reaches up and each circle, and fails when
# there is one.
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
# "from to" for each include between two files of one floor, by their names
# without the extension: a header and its source are one.
declare -A within
while IFS=: read -r file _ included; do
  included=${included#*\"}
  included=${included%%\"*}
  from=$(floor_of "$file")
  to=$(floor_of "$included")
  if ((from >= 0 && to > from)); then
    echo "check-includes: $file includes $included, a floor above its own" >&2
    status=1
  elif ((from >= 0 && to == from)); then
    source=${file%.*}
    target=${included%.*}
    [[ $source != "$target" ]] && within[$from]+="$source $target"$'\n'
  fi
done < <(git ls-files "${floors[@]/%//*.cpp}" "${floors[@]/%//*.h}" | xargs grep -H -n '^#include "' || true)

# tsort names the files of each circle it finds, one a line, after a line
# that says it found one; each circle is printed on a line of its own.
for at in "${!within[@]}"; do
  if ! circles=$(printf '%s' "${within[$at]}" | LC_ALL=C tsort 2>&1 >/dev/null); then
    awk -v floor="${floors[$at]}" '
      function show() { if (circle != "") print "check-includes: files of " floor "/ include each other in a circle: " circle " (a header with its source counts as one)" }
      /input contains a loop/ { show(); circle = ""; next }
      { sub(/^tsort: /, ""); circle = circle == "" ? $0 : circle ", " $0 }
      END { show() }' <<<"$circles" >&2
    status=1
  fi
done
if ((status == 0)); then
  echo "check-includes: every include looks down (${floors[*]}), and no floor's files include each other in a circle"
fi
exit $status
