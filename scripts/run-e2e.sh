#!/usr/bin/env bash
# Runs the end-to-end tests: a test program drives the real Uninstall.exe
# under Wine, in Wine prefixes of this run's own that are made fresh and
# deleted afterwards, each on a virtual X display of its own. Builds nothing.
#
# The program under test is the release, build/windows-x86/Uninstall.exe (a
# 32-bit program), with its uninstcheck.exe:
#   - on 64-bit Windows (a prefix as on 64-bit Windows, where it runs under
#     WOW64): the whole suite, build/windows-x64/e2e_tests.exe, with the
#     window hook and the COM server built for 32-bit beside the 64-bit ones;
#   - on 32-bit Windows (a prefix made with WINEARCH=win32, where no 64-bit
#     program runs): the suites whose names begin with "Bitness", through
#     build/windows-x86/e2e_tests32.exe.
# When this machine runs no 32-bit programs, it says so at the start and at
# the end, and runs the suite against the 64-bit build, as on 64-bit Windows
# only. E2E_PROGRAM_BITS=64 chooses the 64-bit build on purpose.
#
# Arguments go to the test program, for example
#   scripts/run-e2e.sh --gtest_filter='MissingConfiguration*'
# With arguments the suite runs as one part on 64-bit Windows, and also on
# 32-bit Windows when every pattern of --gtest_filter names a Bitness suite.
# E2E_WINDOWS=64 or 32 runs only that one of the two.
#
# Most of a test's time is spent waiting (for the self-removal script's two
# seconds, for windows), so the suite on 64-bit Windows is split into
# E2E_SHARDS parts (3 by default; 1 when arguments choose tests), which run
# side by side with the part on 32-bit Windows, each in a prefix and on a
# display of its own. Their output is printed part by part. A part that ran
# no test fails. Exits with 0 when every part passed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build64="${E2E_BUILD_DIR:-$root/build/windows-x64}"
build32="${E2E_RELEASE_BUILD_DIR:-$root/build/windows-x86}"
# A backstop for each part; every run of the program has its own, much
# shorter, timeout inside the test program.
total_timeout="${E2E_TOTAL_TIMEOUT:-900}"

source "$root/scripts/wine-prefix.sh"

fail_setup() {
  echo "run-e2e: $*" >&2
  exit 2
}

# Which build is under test.
tested_note=
case ${E2E_PROGRAM_BITS:-} in
  64)
    program_bits=64
    tested_note="run-e2e: the 64-bit build, as E2E_PROGRAM_BITS=64 asks: the release is not tested in this run"
    ;;
  32 | '')
    if runs_32bit_programs; then
      program_bits=32
    elif [[ -n ${E2E_PROGRAM_BITS:-} ]]; then
      fail_setup "E2E_PROGRAM_BITS=32 asks for the release, but this machine runs no 32-bit Windows programs: $no_32bit_reason"
    else
      program_bits=64
      tested_note=$(not_the_release "the end-to-end tests run the 64-bit build, and the release is NOT tested")
    fi
    ;;
  *) fail_setup "E2E_PROGRAM_BITS is 32 or 64, not $E2E_PROGRAM_BITS" ;;
esac
export E2E_PROGRAM_BITS=$program_bits

# On which Windows: 64, 32 or both.
only_bitness_suites() {
  local argument filter='' pattern
  for argument in "$@"; do
    [[ $argument == --gtest_filter=* ]] && filter=${argument#--gtest_filter=}
  done
  filter=${filter%%-*}
  [[ -n $filter ]] || return 1
  local -a patterns
  IFS=: read -r -a patterns <<<"$filter"
  for pattern in "${patterns[@]}"; do
    [[ $pattern == Bitness* ]] || return 1
  done
}
if [[ -n ${E2E_WINDOWS:-} ]]; then
  windows=$E2E_WINDOWS
elif [[ $# -eq 0 ]] || only_bitness_suites "$@"; then
  windows=both
else
  windows=64
fi
case $windows in
  64 | 32 | both) ;;
  *) fail_setup "E2E_WINDOWS is 64, 32 or both, not $windows" ;;
esac
if [[ $program_bits == 64 && $windows != 64 ]]; then
  [[ -z ${E2E_WINDOWS:-} ]] || fail_setup "E2E_WINDOWS=$E2E_WINDOWS needs the release, which this run does not test"
  windows=64
fi

# What each kind of part copies into its prefix's folder C:\quarvel-e2e-bin,
# the one folder every program of the tests runs from: the test program
# finds the others next to itself.
programs_folder=quarvel-e2e-bin
if [[ $program_bits == 32 ]]; then
  program_under_test=("$build32/Uninstall.exe" "$build32/uninstcheck.exe")
  # A hook DLL is only loaded into processes of its own bitness: the 32-bit
  # one is set by a 32-bit program of its own.
  companions32=("$build32/e2e_hook32.dll" "$build32/e2e_hook_host32.exe" "$build32/e2e_comserver32.dll")
else
  program_under_test=("$build64/Uninstall.exe" "$build64/uninstcheck.exe")
  companions32=()
  # The 64-bit build hands a 32-bit COM server on to the 32-bit regsvr32,
  # where this machine runs one.
  if runs_32bit_programs; then companions32=("$build32/e2e_comserver32.dll"); fi
fi
files64=("$build64/e2e_tests.exe" "$build64/e2e_helper.exe" "$build64/e2e_hook.dll" "$build64/e2e_comserver.dll"
  "${program_under_test[@]}" "${companions32[@]}")
timeout64=$build64/timeout.exe
timeout32=
((${#companions32[@]} > 0)) && timeout32=$build32/timeout.exe
files32=("$build32/e2e_tests32.exe" "$build32/e2e_helper32.exe" "$build32/Uninstall.exe" "$build32/uninstcheck.exe"
  "$build32/e2e_hook32.dll" "$build32/e2e_hook_host32.exe" "$build32/e2e_comserver32.dll")

needed=()
[[ $windows != 32 ]] && needed+=("${files64[@]}" "$timeout64" ${timeout32:+"$timeout32"})
[[ $windows != 64 ]] && needed+=("${files32[@]}" "$build32/timeout.exe")
missing=0
declare -A told
for file in "${needed[@]}"; do
  [[ -f $file || -n ${told[$file]:-} ]] && continue
  told[$file]=yes
  case $file in
    "$build64"/*) how="cmake --preset windows-x64 && cmake --build --preset windows-x64" ;;
    *) how="cmake --preset windows-x86 && cmake --build --preset windows-x86" ;;
  esac
  echo "run-e2e: missing $file (build with: $how)" >&2
  missing=1
done
((missing == 0)) || exit 2
for tool in "$wine" "$wineserver" xvfb-run; do
  command -v "$tool" >/dev/null || fail_setup "$tool is not installed"
done

# Makes the prefix $1 ready for a test run, as on Windows of $2 bits: Wine's
# own set-up, the programs, the timeout.exe stand-ins, a drive of its own and
# the folder links the tests use.
prepare_prefix() {
  local prefix=$1 bits=$2
  make_wine_prefix "$prefix" "$bits"
  if [[ $bits == 64 ]]; then
    copy_into_prefix "$programs_folder" "${files64[@]}"
    add_timeout_stand_ins "$timeout64" "$timeout32"
  else
    copy_into_prefix "$programs_folder" "${files32[@]}"
    add_timeout_stand_ins "" "$build32/timeout.exe"
  fi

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

# Runs the part in slot $1 in a prefix of its own: on 64-bit Windows ($2 64)
# shard $3 of $4 of the tests, or on 32-bit Windows ($2 32). The rest of the
# arguments go to the test program. Its output goes to $work/part-$1.log.
run_part() {
  local slot=$1 bits=$2 shard=$3 shards=$4
  shift 4
  local prefix="$work/prefix-$slot" started=$SECONDS status=0 name program
  if [[ $bits == 64 ]]; then
    name="part $((slot + 1)) of $parts, on 64-bit Windows (shard $((shard + 1)) of $shards)"
    program=e2e_tests.exe
  else
    name="part $((slot + 1)) of $parts, on 32-bit Windows"
    program=e2e_tests32.exe
  fi
  mkdir "$prefix"
  exec >"$work/part-$slot.log" 2>&1
  trap end_wine_prefix EXIT
  prepare_prefix "$prefix" "$bits"
  "$root/scripts/e2e-swapper.sh" "$prefix" &
  local swapper=$!
  echo "run-e2e: $name: prefix ready after $((SECONDS - started)) s (drive ${E2E_SCRATCH_DRIVE:-none} of its own)"
  # With drive Z: gone, the machine's folders are nowhere in Wine: the tests
  # start in their programs' folder.
  cd "$prefix/drive_c/$programs_folder"
  # An even screen width: the silent window, placed at (width div 2) * 2, is
  # then wholly beyond the right edge. Wine's own processes are ended while
  # the display still exists, so that none of them complains about losing it.
  # Each part asks for a display from a number of its own, so that parts
  # starting together do not reach for the same one.
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    timeout --kill-after=15 "$total_timeout" \
    xvfb-run -a -n $((99 + 20 * slot)) -s "-screen 0 1366x768x24" \
    bash -c '"$0" "$@"; status=$?; "$WINESERVER_BIN" -k >/dev/null 2>&1; exit $status' \
    "$wine" "C:\\$programs_folder\\$program" "$@" || status=$?
  "$wineserver" -w >/dev/null 2>&1 || true
  kill "$swapper" 2>/dev/null || true
  if [[ $status -eq 124 ]]; then
    echo "run-e2e: $name did not end within $total_timeout s" >&2
  elif [[ $status -eq 0 ]] && grep -q '^\[==========\] 0 tests from' "$work/part-$slot.log"; then
    echo "run-e2e: $name ran no test" >&2
    status=1
  fi
  echo "run-e2e: $name finished after $((SECONDS - started)) s with exit code $status"
  return "$status"
}

shards=${E2E_SHARDS:-$([[ $# -gt 0 ]] && echo 1 || echo 3)}
parts=0
[[ $windows != 32 ]] && parts=$shards
[[ $windows != 64 ]] && parts=$((parts + 1))
work="$(mktemp -d "${TMPDIR:-/tmp}/uninstall-e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT

started=$SECONDS
[[ -n $tested_note ]] && echo "$tested_note"
if [[ $program_bits == 32 ]]; then
  echo "run-e2e: the release, $build32/Uninstall.exe (32-bit), in $parts part(s), each in a new Wine prefix below $work"
else
  echo "run-e2e: the 64-bit build, $build64/Uninstall.exe, in $parts part(s), each in a new Wine prefix below $work"
fi
pids=()
slot=0
if [[ $windows != 32 ]]; then
  for ((shard = 0; shard < shards; shard++)); do
    run_part "$slot" 64 "$shard" "$shards" "$@" &
    pids+=($!)
    slot=$((slot + 1))
  done
fi
if [[ $windows != 64 ]]; then
  arguments=("$@")
  [[ $# -gt 0 ]] || arguments=(--gtest_filter='Bitness*')
  run_part "$slot" 32 0 1 "${arguments[@]}" &
  pids+=($!)
fi
status=0
for ((slot = 0; slot < parts; slot++)); do
  part_status=0
  wait "${pids[$slot]}" || part_status=$?
  cat "$work/part-$slot.log"
  [[ $part_status -eq 0 ]] || status=$part_status
done
case $program_bits/$windows in
  32/both) what="the release on 64-bit and on 32-bit Windows" ;;
  32/64) what="the release on 64-bit Windows" ;;
  32/32) what="the release on 32-bit Windows" ;;
  *) what="the 64-bit build on 64-bit Windows" ;;
esac
echo "run-e2e: finished after $((SECONDS - started)) s with exit code $status: $what"
[[ -n $tested_note ]] && echo "$tested_note"
exit "$status"
