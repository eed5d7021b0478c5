#!/usr/bin/env bash
# Tells in one line whether this machine runs 32-bit Windows programs under
# Wine, that is whether the end-to-end tests, the demo and the Wine
# benchmark can run the release program (a 32-bit one). Exits with 0 when
# it does, 1 when not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-prefix.sh"

if runs_32bit_programs; then
  echo "check-32bit: this machine runs 32-bit Windows programs under Wine: the end-to-end tests run the release, build/windows-x86/Uninstall.exe"
else
  not_the_release "the end-to-end tests will run the 64-bit build, and the release will NOT be tested"
  exit 1
fi
