# Sourced by the scripts that run programs under Wine: the loaders to use and
# a fresh Wine prefix of the script's own.

# Only the 64-bit loader works here: the "wine" on PATH picks the 32-bit one.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

# Makes a new Wine prefix in the empty folder $1 and makes it the one that
# every Wine program of this script uses.
make_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINESERVER_BIN="$wineserver"
  "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager on the virtual display, Wine waits two seconds
  # for every closing window to be withdrawn; unmanaged windows close at once.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$wineserver" -w
}

# Ends the prefix's server and every program in it. Only this script's own
# server: it is found through WINEPREFIX.
end_wine_prefix() {
  [[ -n ${WINEPREFIX:-} ]] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}
