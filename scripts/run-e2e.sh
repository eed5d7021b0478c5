#!/usr/bin/env bash
# Runs the end-to-end tests: build/windows-x64/e2e_tests.exe drives the real
# build/windows-x64/Uninstall.exe under Wine, in a Wine prefix of its own that
# is made fresh for this run and deleted afterwards, on a virtual X display.
# Builds nothing. Arguments go to the test program, for example
#   scripts/run-e2e.sh --gtest_filter='MissingConfiguration*'
# Most of a test's time is spent waiting (for the self-removal script's two
# seconds, for windows), so the tests are split into E2E_SHARDS parts (3 by
# default; 1 when arguments choose tests) that run side by side, each in a
# prefix and on a display of its own. Their output is printed part by part.
# Exits with 0 when every part passed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${E2E_BUILD_DIR:-$root/build/windows-x64}"
# A backstop for the whole run; every run of the program has its own, much
# shorter, timeout inside the test program.
total_timeout="${E2E_TOTAL_TIMEOUT:-900}"

source "$root/scripts/wine-prefix.sh"

for file in "$build/e2e_tests.exe" "$build/e2e_helper.exe" "$build/timeout.exe" "$build/Uninstall.exe" "$build/uninstcheck.exe"; do
  if [[ ! -f "$file" ]]; then
    echo "run-e2e: missing $file (build with: cmake --preset windows-x64 && cmake --build --preset windows-x64)" >&2
    exit 2
  fi
done
for tool in "$wine" "$wineserver" xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "run-e2e: $tool is not installed" >&2
    exit 2
  fi
done

# Makes the prefix $1 ready for a test run: Wine's own set-up, the timeout.exe
# stand-in, a drive of its own and the folder links the tests use.
prepare_prefix() {
  local prefix=$1
  make_wine_prefix "$prefix"
  add_timeout_stand_in "$build/timeout.exe"

  # The tests of drive roots name a drive of this run's own, so that even a
  # protection that failed removes nothing of the machine: an empty folder of
  # the prefix as drive T: (or the next letter the prefix does not use), marked
  # by a file at its root that the tests look for before they use the drive.
  local scratch_drive="$prefix/scratch-drive" letter
  mkdir "$scratch_drive"
  echo "made for one end-to-end run" >"$scratch_drive/quarvel-e2e-scratch-drive.txt"
  unset E2E_SCRATCH_DRIVE
  for letter in t u v w x y; do
    [[ -e $prefix/dosdevices/$letter: || -L $prefix/dosdevices/$letter: ]] && continue
    ln -s "$scratch_drive" "$prefix/dosdevices/$letter:"
    export E2E_SCRATCH_DRIVE="${letter^^}:"
    break
  done
  # Folder links for the tests of links. A Windows program cannot make one
  # under Wine 8 (junctions are refused, symbolic links lead nowhere), but Wine
  # follows Unix links as Windows follows junctions: the run makes them here.
  mkdir "$prefix/drive_c/quarvel-e2e-links"
  ln -s "$scratch_drive" "$prefix/drive_c/quarvel-e2e-links/scratch-drive"
  ln -s ../users/Public/Documents "$prefix/drive_c/quarvel-e2e-links/public-documents"
  # Links as another user could have made them, for the tests of an elevated
  # run, and the folders they lead to, which only this run made: "data" to a
  # folder the tests put the files in that must outlive the run, "empty" to a
  # folder that must stay empty and there, and inside the folder
  # "full-removal", a tree that a test removes whole, "shared" to a folder
  # whose files must stay.
  local others="$prefix/drive_c/quarvel-e2e-others"
  mkdir -p "$others/data" "$others/empty" "$others/full-removal" "$prefix/drive_c/quarvel-e2e-links/full-removal"
  ln -s ../quarvel-e2e-others/data "$prefix/drive_c/quarvel-e2e-links/data"
  ln -s ../quarvel-e2e-others/empty "$prefix/drive_c/quarvel-e2e-links/empty"
  ln -s ../../quarvel-e2e-others/full-removal "$prefix/drive_c/quarvel-e2e-links/full-removal/shared"
  # Links to files, as another user could have made them: to a COM server
  # and to a program that the tests put where they lead.
  ln -s ../quarvel-e2e-others/com.dll "$prefix/drive_c/quarvel-e2e-links/com.dll"
  ln -s ../quarvel-e2e-others/tool.exe "$prefix/drive_c/quarvel-e2e-links/tool.exe"
  # Links to files, which Wine shows a Windows program as the files they lead
  # to, at the names an elevated run writes its own files under in a
  # temporary folder ("user-temp", which the tests name as TEMP): the
  # leftovers script's and the default log's, of the application "Tool" for
  # today and tomorrow (a run that passes midnight). They lead to files of
  # this run's own that must stay as they are; the log's looks like a log.
  local user_temp="$prefix/drive_c/quarvel-e2e-links/user-temp" day
  mkdir "$user_temp"
  echo "another user's work" >"$others/leftovers-script-target.txt"
  printf 'time\tstage\tphase\tline\taction\ttarget\tresult\r\n' >"$others/default-log-target.txt"
  ln -s ../../quarvel-e2e-others/leftovers-script-target.txt "$user_temp/ZephList.bat"
  for day in today tomorrow; do
    ln -s ../../quarvel-e2e-others/default-log-target.txt "$user_temp/Uninstall Tool $(date -d "$day" +%F).log"
  done
  export E2E_LINKS='C:\quarvel-e2e-links'
  export E2E_LINK_TARGETS='C:\quarvel-e2e-others'
  # The folder through which a test asks for folders swapped for links while
  # a run removes them (scripts/e2e-swapper.sh).
  mkdir "$prefix/drive_c/quarvel-e2e-swap"
  export E2E_SWAP='C:\quarvel-e2e-swap'
}

# Runs part $1 of $2 of the tests in a prefix of its own; the rest of the
# arguments go to the test program. Its output goes to $work/part-$1.log.
run_part() {
  local index=$1 parts=$2
  shift 2
  local prefix="$work/prefix-$index" started=$SECONDS status=0
  mkdir "$prefix"
  exec >"$work/part-$index.log" 2>&1
  trap end_wine_prefix EXIT
  prepare_prefix "$prefix"
  "$root/scripts/e2e-swapper.sh" "$prefix" &
  local swapper=$!
  echo "run-e2e: part $((index + 1)) of $parts: prefix ready after $((SECONDS - started)) s (drive ${E2E_SCRATCH_DRIVE:-none} of its own)"
  # An even screen width: the silent window, placed at (width div 2) * 2, is
  # then wholly beyond the right edge. Wine's own processes are ended while
  # the display still exists, so that none of them complains about losing it.
  # Each part asks for a display from a number of its own, so that parts
  # starting together do not reach for the same one.
  GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$index \
    timeout --kill-after=15 "$total_timeout" \
    xvfb-run -a -n $((99 + 20 * index)) -s "-screen 0 1366x768x24" \
    bash -c '"$0" "$@"; status=$?; "$WINESERVER_BIN" -k >/dev/null 2>&1; exit $status' \
    "$wine" "$build/e2e_tests.exe" "$@" || status=$?
  "$wineserver" -w >/dev/null 2>&1 || true
  kill "$swapper" 2>/dev/null || true
  if [[ $status -eq 124 ]]; then
    echo "run-e2e: part $((index + 1)) did not end within $total_timeout s" >&2
  fi
  echo "run-e2e: part $((index + 1)) of $parts finished after $((SECONDS - started)) s with exit code $status"
  return "$status"
}

parts=${E2E_SHARDS:-$([[ $# -gt 0 ]] && echo 1 || echo 3)}
work="$(mktemp -d "${TMPDIR:-/tmp}/uninstall-e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT

started=$SECONDS
echo "run-e2e: $parts part(s), each in a new Wine prefix below $work"
pids=()
for ((index = 0; index < parts; index++)); do
  run_part "$index" "$parts" "$@" &
  pids+=($!)
done
status=0
for ((index = 0; index < parts; index++)); do
  part_status=0
  wait "${pids[$index]}" || part_status=$?
  cat "$work/part-$index.log"
  [[ $part_status -eq 0 ]] || status=$part_status
done
echo "run-e2e: finished after $((SECONDS - started)) s with exit code $status"
exit "$status"
