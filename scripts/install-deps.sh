#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine. Quick
# and quiet when everything is there already.
set -euo pipefail

# wine32:i386 is Wine's 32-bit half, which runs the release program (a
# 32-bit one) and makes prefixes as on 32-bit Windows; it needs the i386
# architecture added to the package manager.
packages=(
  cmake make g++ googletest libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-14-dev clang-tidy clang-format cppcheck
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386 xvfb xauth
  imagemagick
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
