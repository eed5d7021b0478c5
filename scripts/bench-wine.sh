#!/usr/bin/env bash
# The Wine benchmark: builds build/windows-bench (Uninstall.exe and
# wine_bench.exe) and runs wine_bench.exe in a fresh Wine prefix on a virtual
# X display, then deletes the prefix. Arguments go to wine_bench.exe, for
# example
#   scripts/bench-wine.sh --files 20000 --rounds 3
# Exits with wine_bench.exe's exit code.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/windows-bench"

source "$root/scripts/wine-prefix.sh"

(cd "$root" && cmake --preset windows-bench >/dev/null && cmake --build --preset windows-bench >/dev/null)

prefix="$(mktemp -d "${TMPDIR:-/tmp}/uninstall-bench-wine.XXXXXX")"
cleanup() {
  end_wine_prefix
  rm -rf "$prefix"
}
trap cleanup EXIT
make_wine_prefix "$prefix"

# The programs run from the build folder through Wine's Z: drive; the files
# they make and delete lie in the prefix's temporary folder.
status=0
xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c '"$0" "$@"; status=$?; "$WINESERVER_BIN" -k >/dev/null 2>&1; exit $status' \
  "$wine" "$build/wine_bench.exe" "$@" || status=$?
exit "$status"
