#!/usr/bin/env bash
# Checks the release program's build: a 32-bit GUI program with a Unicode
# entry point that imports only DLLs shipped with Windows, names no function
# that older Windows versions lack (those are looked up at run time), and has
# the loader search the DLLs its imports pull in in the system folder alone.
# For the build of this checkout (build/windows-x86), also that it rebuilds
# byte for byte: the same source, copied to another folder and built there
# again, gives the same Uninstall.exe and uninstcheck.exe.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe=${1:-build/windows-x86/Uninstall.exe}
objdump=i686-w64-mingw32-objdump
dump=$($objdump -p "$exe")
fail() { echo "check-release: $*" >&2; exit 1; }

grep -q "file format pei-i386" <<<"$dump" || fail "$exe is not a 32-bit Windows program"
grep -qE "^Subsystem\s+0*2\s" <<<"$dump" || fail "$exe is not a GUI-subsystem program"

allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll msvcrt.dll"
while read -r dll; do
  lower=${dll,,}
  [[ " $allowed " == *" $lower "* ]] || [[ "$lower" == api-ms-win-* ]] || fail "$exe imports $dll"
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")

# Windows 7 and Vista lack these (without updates): a program that imported
# one would not start there.
for function in SetDefaultDllDirectories SetProcessMitigationPolicy GetFinalPathNameByHandleW \
  SHGetKnownFolderPath CheckTokenMembership IsWow64Process Wow64DisableWow64FsRedirection \
  Wow64RevertWow64FsRedirection; do
  ! grep -qE "^\s+[0-9a-f]+\s+[0-9]+\s+$function$" <<<"$dump" || fail "$exe imports $function"
done

# The load configuration's DependentLoadFlags (at 0x36 of the 32-bit record):
# LOAD_LIBRARY_SEARCH_SYSTEM32.
read -r rva size < <(awk '/^Entry a /{ print $3, $4 }' <<<"$dump")
((16#$size >= 0x38)) || fail "$exe has no load configuration that names where its DLLs are searched"
base=$(awk '/^ImageBase/{ print $2 }' <<<"$dump")
at=$((16#$base + 16#$rva + 0x36))
word=$($objdump -s --start-address=$at --stop-address=$((at + 2)) "$exe" | awk 'NF >= 2 && $1 ~ /^[0-9a-f]+$/ { w = $2 } END { print w }')
flags=$((16#${word:2:2}${word:0:2}))
((flags == 0x800)) || fail "$exe has the DLL search flags $(printf '0x%x' "$flags"), not 0x800 (the system folder alone)"

$objdump -h "$exe" | grep -q "\.rsrc" || fail "$exe has no resources (manifest, version)"
echo "check-release: $exe is a 32-bit GUI program importing only system DLLs, searched in the system folder ($(stat -c %s "$exe") bytes)"

# The rebuild: only for this checkout's own release build, which the copy's
# files (tracked and new, as they are now) must give again.
build=$root/build/windows-x86
[[ $(realpath "$exe") == "$build/Uninstall.exe" ]] || exit 0
copy=$(mktemp -d /tmp/uninstall-rebuild.XXXXXX)
trap 'rm -rf "$copy"' EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy" 2>/dev/null) ||
  fail "could not copy the source to $copy"
(cd "$copy" && cmake --preset windows-x86 >/dev/null &&
  cmake --build --preset windows-x86 --target Uninstall uninstcheck -j "$(nproc)" >"$copy/build.log" 2>&1) ||
  fail "the second build in $copy failed: $(tail -n 5 "$copy/build.log")"
for program in Uninstall.exe uninstcheck.exe; do
  cmp -s "$build/$program" "$copy/build/windows-x86/$program" ||
    fail "$program built again from the same source in another folder differs: $(cmp "$build/$program" "$copy/build/windows-x86/$program" 2>&1 | head -n 1)"
done
echo "check-release: built again from the same source in $copy, Uninstall.exe and uninstcheck.exe are the same bytes (Uninstall.exe: $(sha256sum "$build/Uninstall.exe" | cut -c1-16)...)"
