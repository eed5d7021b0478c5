#!/usr/bin/env bash
# The Wine benchmark: builds build/windows-bench (wine_bench.exe) and the
# program it times, and runs wine_bench.exe in a fresh Wine prefix on a
# virtual X display, then deletes the prefix. It times the release program,
# build/windows-x86/Uninstall.exe (32-bit, under WOW64 as on 64-bit Windows);
# with --x64 first, the 64-bit build of build/windows-bench instead. It says
# which, first and last. The other arguments go to wine_bench.exe, for
# example
#   scripts/bench-wine.sh --files 20000 --rounds 3
#   scripts/bench-wine.sh --x64 --per-folder 10
# Exits with wine_bench.exe's exit code, or 2 when the release cannot run on
# this machine (no 32-bit programs run here: --x64 still works).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/scripts/wine-prefix.sh"

bits=32
if [[ ${1:-} == --x64 ]]; then
  bits=64
  shift
fi
if [[ $bits == 32 ]] && ! runs_32bit_programs; then
  echo "bench-wine: the release cannot be timed here, this machine runs no 32-bit Windows programs ($no_32bit_reason); scripts/bench-wine.sh --x64 times the 64-bit build" >&2
  exit 2
fi

# The benchmark, the program it times, and the timeout.exe stand-ins for
# the prefix (of which only the 64-bit one's preset needs no more than it).
(
  cd "$root"
  cmake --preset windows-bench >/dev/null && cmake --build --preset windows-bench >/dev/null
  cmake --preset windows-x64 >/dev/null && cmake --build --preset windows-x64 --target wine_timeout >/dev/null
  if [[ $bits == 32 ]]; then
    cmake --preset windows-x86 >/dev/null && cmake --build --preset windows-x86 >/dev/null
  fi
)
timeouts=("$root/build/windows-x64/timeout.exe")
if [[ $bits == 32 ]]; then
  program=build/windows-x86/Uninstall.exe
  what="the release, $program (32-bit, under WOW64 as on 64-bit Windows)"
  timeouts+=("$root/build/windows-x86/timeout.exe")
else
  program=build/windows-bench/Uninstall.exe
  what="the 64-bit build, $program (--x64), not the release"
fi

prefix="$(mktemp -d "${TMPDIR:-/tmp}/uninstall-bench-wine.XXXXXX")"
cleanup() {
  end_wine_prefix
  rm -rf "$prefix"
}
trap cleanup EXIT
echo "bench-wine: timing $what"
make_wine_prefix "$prefix"
add_timeout_stand_ins "${timeouts[@]}"
# The benchmark times the Uninstall.exe next to it; both run from the
# prefix (it has no drive Z:), and the files they make and delete lie in
# the prefix's temporary folder.
copy_into_prefix quarvel-bench "$root/build/windows-bench/wine_bench.exe" "$root/$program"
cd "$prefix/drive_c/quarvel-bench"
status=0
xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c '"$0" "$@"; status=$?; "$WINESERVER_BIN" -k >/dev/null 2>&1; exit $status' \
  "$wine" 'C:\quarvel-bench\wine_bench.exe' "$@" || status=$?
echo "bench-wine: timed $what"
exit "$status"
