# Sourced by the scripts that run programs under Wine: the loaders to use,
# whether this machine runs 32-bit Windows programs, and a fresh Wine prefix
# of the script's own.

# The 64-bit loader makes a prefix as on 64-bit Windows, in which 64-bit and
# (with Wine's 32-bit loader installed) 32-bit programs run. The "wine" on
# PATH would make a prefix as on 32-bit Windows.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
# Wine's 32-bit loader (package wine32:i386): it runs every 32-bit program,
# and makes a prefix as on 32-bit Windows.
wine32=/usr/lib/wine/wine

# Whether this machine runs 32-bit Windows programs: the kernel must run
# 32-bit Linux programs (older machines here did not: "Exec format error")
# and Wine's 32-bit loader must be installed. The loader is run once, so
# that the answer is the kernel's, not the package list's. When it cannot,
# `no_32bit_reason` says why.
runs_32bit_programs() {
  no_32bit_reason=
  if [[ ! -x $wine32 ]]; then
    no_32bit_reason="Wine's 32-bit loader $wine32 is missing (package wine32:i386, which scripts/install-deps.sh installs)"
    return 1
  fi
  local output status=0
  output=$("$wine32" --version 2>&1) || status=$?
  if ((status != 0)); then
    output=$(head -n 1 <<<"$output")
    no_32bit_reason="Wine's 32-bit loader does not run: $wine32 --version ended with $status: ${output##*: }"
    return 1
  fi
}

# The one line, hard to miss, that says that the release does not run here
# and why; $1 says what runs instead.
not_the_release() {
  echo "*** NOT THE RELEASE: this machine runs no 32-bit Windows programs ($no_32bit_reason): $1 ***"
}

# Makes a new Wine prefix in the empty folder $1 and makes it the one that
# every Wine program of this script uses: as on 64-bit Windows, or with $2
# "32" as on 32-bit Windows, in which case `wine` becomes the 32-bit loader.
make_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINESERVER_BIN="$wineserver"
  if [[ ${2:-64} == 32 ]]; then
    export WINEARCH=win32
    wine=$wine32
  else
    unset WINEARCH
  fi
  "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager on the virtual display, Wine waits two seconds
  # for every closing window to be withdrawn; unmanaged windows close at once.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$wineserver" -w
  unlink_home_folders
  # Wine maps drive Z: to the machine's root folder: without it, a removal
  # that reached past a protection that failed finds only the prefix. The
  # programs a script runs are therefore copied into the prefix first.
  rm -f "$WINEPREFIX/dosdevices/z:"
}

# Wine links the profile's Desktop, Documents, Downloads, Music, Pictures and
# Videos to the Unix home folder. A removal that reached one of them (a test of
# a protection that failed, say) would empty the home folder of the machine
# that runs it: every such link becomes an empty folder of the prefix's own.
unlink_home_folders() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [[ -L $link ]] || continue
    rm -f "$link"
    mkdir -p "$link"
  done
}

# Copies the files $2... into the prefix's folder C:\$1 (made when missing),
# the place every program of the script then runs from. A missing file stops
# the script with its name.
copy_into_prefix() {
  local folder="$WINEPREFIX/drive_c/$1" file
  shift
  mkdir -p "$folder"
  for file in "$@"; do
    if [[ ! -f $file ]]; then
      echo "wine-prefix: missing $file" >&2
      return 1
    fi
    cp "$file" "$folder/"
  done
}

# Wine 8 has no timeout.exe: its cmd.exe reports "timeout 2" as an unknown
# command and goes on at once, so the uninstaller's self-removal script would
# not wait for the program to exit (and a running program cannot be deleted).
# Puts a stand-in (tests/windows/timeout) into each system folder of the
# prefix whose cmd.exe runs programs of ours, unless Wine brings its own: $1,
# the 64-bit build, into system32 of a prefix as on 64-bit Windows; $2, the
# 32-bit build, into syswow64 there (a 32-bit program's cmd.exe looks in
# syswow64), or into system32 of a prefix as on 32-bit Windows. An empty
# argument puts nothing: no program of that bitness runs.
add_timeout_stand_ins() {
  local windows="$WINEPREFIX/drive_c/windows" build64=$1 build32=${2:-}
  if [[ -d $windows/syswow64 ]]; then
    put_timeout_stand_in "$build64" "$windows/system32" || return 1
    put_timeout_stand_in "$build32" "$windows/syswow64"
  else
    put_timeout_stand_in "$build32" "$windows/system32"
  fi
}

put_timeout_stand_in() {
  local build=$1 folder=$2
  [[ -n $build && ! -f $folder/timeout.exe ]] || return 0
  if [[ ! -f $build ]]; then
    echo "wine-prefix: missing $build, the timeout.exe stand-in for $folder" >&2
    return 1
  fi
  cp "$build" "$folder/timeout.exe"
}

# Ends the prefix's server and every program in it. Only this script's own
# server: it is found through WINEPREFIX.
end_wine_prefix() {
  [[ -n ${WINEPREFIX:-} ]] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}
