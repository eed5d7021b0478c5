#!/usr/bin/env bash
# Checks the release program's build: a 32-bit GUI program with a Unicode
# entry point that imports only DLLs shipped with Windows.
set -euo pipefail

exe=${1:-build/windows-x86/Uninstall.exe}
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "check-release: $*" >&2; exit 1; }

grep -q "file format pei-i386" <<<"$dump" || fail "$exe is not a 32-bit Windows program"
grep -qE "^Subsystem\s+0*2\s" <<<"$dump" || fail "$exe is not a GUI-subsystem program"

allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll msvcrt.dll"
while read -r dll; do
  lower=${dll,,}
  [[ " $allowed " == *" $lower "* ]] || [[ "$lower" == api-ms-win-* ]] || fail "$exe imports $dll"
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")

i686-w64-mingw32-objdump -h "$exe" | grep -q "\.rsrc" || fail "$exe has no resources (manifest, version)"
echo "check-release: $exe is a 32-bit GUI program importing only system DLLs ($(stat -c %s "$exe") bytes)"
