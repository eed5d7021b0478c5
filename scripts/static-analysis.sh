#!/usr/bin/env bash
# Static analysis of everything the program ships, and of uninstcheck:
# clang-tidy with the checks listed in .clang-tidy (each warning fails), cppcheck
# (warnings, performance and portability), and a check that every C++ file of
# the repository is formatted as .clang-format says (it rewrites nothing; run
# `clang-format -i FILE` to format one). A false alarm is silenced at its line
# with a NOLINT or cppcheck-suppress comment that gives the reason.
# Exits with 1 when anything was found.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs=2
status=0
fail() {
  echo "static-analysis: $*" >&2
  status=1
}

# The program's core, the checker tool and their Windows parts.
host_sources=$(git ls-files 'app/*.cpp' 'config/*.cpp' 'run/*.cpp' 'commands/*.cpp' 'removal/*.cpp' 'completion/*.cpp' \
  'system/*.cpp' 'tools/*.cpp' | grep -v -e '^system/sim/' -e '^system/win32/' -e '^app/windows/' -e '_windows\.cpp$')
windows_sources=$(git ls-files 'system/win32/*.cpp' 'app/windows/*.cpp' 'tools/*_windows.cpp')

# clang-tidy reads the host build's compile commands (without sanitizers).
build=build/analysis
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 2
echo "static-analysis: clang-tidy on $(wc -w <<<"$host_sources") host files"
xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' <<<"$host_sources" \
  2> >(grep -v -e 'warnings generated' -e '^Suppressed' -e 'Use -header-filter' >&2) ||
  fail "clang-tidy found something in the host files"

# The Windows parts are read as the MinGW compiler reads them, with its C++
# library; clang knows the target's Windows headers.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
windows_flags=(--target=x86_64-w64-mingw32 -std=c++20 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  -D_WIN32_WINNT=0x0600 -I"$root" -nostdinc++ -isystem "$gcc_dir/include/c++"
  -isystem "$gcc_dir/include/c++/x86_64-w64-mingw32" -isystem "$gcc_dir/include/c++/backward")
echo "static-analysis: clang-tidy on $(wc -w <<<"$windows_sources") Windows files"
xargs -P "$jobs" -I{} clang-tidy --quiet --warnings-as-errors='*' {} -- "${windows_flags[@]}" \
  <<<"$windows_sources" 2> >(grep -v -e 'warnings generated' -e '^Suppressed' -e 'Use -header-filter' >&2) ||
  fail "clang-tidy found something in the Windows files"

echo "static-analysis: cppcheck"
cppcheck_flags=(--enable=warning,performance,portability --std=c++20 --inline-suppr --quiet
  --error-exitcode=1 --suppress=missingIncludeSystem -I . -j "$jobs")
# shellcheck disable=SC2086
cppcheck "${cppcheck_flags[@]}" $host_sources || fail "cppcheck found something in the host files"
# shellcheck disable=SC2086
cppcheck "${cppcheck_flags[@]}" --platform=win64 -D_WIN32 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  $windows_sources || fail "cppcheck found something in the Windows files"

echo "static-analysis: clang-format check of every C++ file"
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
[[ -z $unformatted ]] ||
  fail "not formatted as .clang-format says (clang-format -i FILE formats one):"$'\n'"$unformatted"

[[ $status -eq 0 ]] && echo "static-analysis: nothing found"
exit "$status"
