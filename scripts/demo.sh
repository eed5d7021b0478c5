#!/usr/bin/env bash
# Runs Uninstall.exe on Wine against a sample installation and reports what
# happened: the installation before and after, and each run's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=build/windows-x64/Uninstall.exe
[[ -f $exe ]] || { echo "demo: build $exe first (make demo does)"; exit 1; }

work=$(mktemp -d /tmp/uninstall-demo.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
cleanup() { /usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

echo "== Preparing a Wine machine"
$wine wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w

app="$WINEPREFIX/drive_c/Program Files/Demo Tool"
mkdir -p "$app/data"
cp "$exe" "$app/Uninstall.exe"
cp scripts/demo/Uninstall.ini "$app/Uninstall.ini"
echo "demo program" >"$app/DemoTool.exe"
echo "read me" >"$app/readme.txt"
echo "settings" >"$app/data/settings.dat"

listing() { (cd "$app" && find . -type f | sort | sed 's/^\.\//    /'); }
echo "== The installation, C:\\Program Files\\Demo Tool"
listing

run() {
  local title=$1; shift
  set +e
  xvfb-run -a "$wine" "C:\\Program Files\\Demo Tool\\Uninstall.exe" "$@" >/dev/null 2>&1
  local code=$?
  set -e
  printf '== %s: Uninstall.exe %s\n   exit code %d\n' "$title" "$*" "$code"
}

run "First stage (confirmation and relaunch are still to come)"
run "Second stage: progress window, bar to 100, window closed" /T
run "Silent second stage: no window shown, the run completes" /T /S
mv "$app/Uninstall.ini" "$app/Uninstall.ini.away"
run "Silent start without its configuration file" /S
mv "$app/Uninstall.ini.away" "$app/Uninstall.ini"

echo "== The installation afterwards (the removal phases are still to come)"
listing
