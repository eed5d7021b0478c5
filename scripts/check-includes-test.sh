#!/usr/bin/env bash
# Tests scripts/check-includes.sh over small trees of its own making: each
# case writes a few files into a fresh git repository beside a copy of the
# script, runs it, and compares whether it passed and what it named.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/check-includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case NAME EXPECTED_STATUS EXPECTED_WORDS FILE=INCLUDES...: each FILE holds
# one #include line for each name in INCLUDES (comma-separated, may be empty).
case_of() {
  local name=$1 expected_status=$2 expected_words=$3
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree/scripts"
  cp "$script" "$tree/scripts/"
  local pair file includes included
  for pair in "$@"; do
    file=${pair%%=*}
    includes=${pair#*=}
    mkdir -p "$tree/$(dirname "$file")"
    : >"$tree/$file"
    IFS=, read -ra included <<<"$includes"
    for inc in "${included[@]}"; do echo "#include \"$inc\"" >>"$tree/$file"; done
  done
  git -C "$tree" init -q
  git -C "$tree" add -A
  local output status=0
  output=$("$tree/scripts/check-includes.sh" 2>&1) || status=$?
  if [[ $status -ne $expected_status || $output != *"$expected_words"* ]]; then
    echo "check-includes-test: $name: status $status, expected $expected_status with \"$expected_words\"; said:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}

case_of looks-down 0 "every include looks down" \
  run/log.h=system/text.h run/log.cpp=run/log.h,config/config.h app/main.cpp=run/log.h,run/state.h \
  run/state.h=run/log.h run/state.cpp=run/state.h,run/log.h
case_of floor-above 1 "run/log.cpp includes app/main.h, a floor above its own" \
  run/log.cpp=app/main.h app/main.h=
case_of source-reaches-back 1 "files of run/ include each other in a circle: " \
  run/log.h= run/log.cpp=run/log.h,run/state.h run/state.h=run/log.h
case_of source-reaches-back-names 1 "run/state" \
  run/log.h= run/log.cpp=run/log.h,run/state.h run/state.h=run/log.h
case_of three-around 1 "files of removal/ include each other in a circle" \
  removal/a.h=removal/b.h removal/b.cpp=removal/c.h removal/c.h=removal/a.h
case_of other-floors-alike-names 0 "no floor's files include each other in a circle" \
  config/log.h= run/log.h=config/log.h run/log.cpp=run/log.h app/log.cpp=run/log.h

if ((failures > 0)); then
  echo "check-includes-test: $failures case(s) failed" >&2
  exit 1
fi
echo "check-includes-test: every case passed"
