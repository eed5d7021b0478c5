#!/usr/bin/env bash
# Runs Uninstall.exe on Wine against a sample installation and reports what
# happened. The sample (scripts/demo/Uninstall.ini) has a running main program
# (MainExe with CloseMainExe=1), a second running program listed in [Files], a
# read-only file, a file in a subfolder, a listed file that is not there and a
# file that is not listed, and a start command that leaves a mark. The demo
# runs the first stage and answers its question No, then Yes: the first stage
# starts the second copy ("/T"), whose window and questions are photographed
# and answered with Ignore; it reports file by file. Then it runs the whole
# uninstall silently ("/S") on a fresh copy of the sample.
# The sample's registry keys (in both views of HKLM\Software), a value, a
# file type with a copy to restore, a user PATH item and a variable are
# reported after each second stage.
#
# Uses build/windows-x64/Uninstall.exe and build/windows-bench/demo_helper.exe
# (make demo builds both). The screenshots go to /tmp, or to DEMO_SHOTS.
set -euo pipefail

self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
root="$(cd "$(dirname "$self")/.." && pwd)"
exe=$root/build/windows-x64/Uninstall.exe
helper=$root/build/windows-bench/demo_helper.exe
for file in "$exe" "$helper"; do
  [[ -f $file ]] || { echo "demo: build $file first (make demo does)"; exit 1; }
done

# Everything runs on one virtual display, the one the screenshots show.
if [[ -z ${DEMO_ON_DISPLAY:-} ]]; then
  DEMO_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$self" "$@"
fi

shots=${DEMO_SHOTS:-/tmp}/uninstall-demo
work=$(mktemp -d /tmp/uninstall-demo.XXXXXX)
source "$root/scripts/wine-prefix.sh"
# The demo's programs end with its Wine server, while the display still
# exists.
cleanup() {
  end_wine_prefix
  rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS

echo "== Preparing a Wine machine"
mkdir -p "$work/prefix"
make_wine_prefix "$work/prefix"

app_win='C:\Program Files\Demo Tool'
app="$WINEPREFIX/drive_c/Program Files/Demo Tool"
# --- Components: a COM server and a value in another application's INI file
source "$root/scripts/demo/components.sh"
# ---

# The running programs make a file here once they run.
markers="$WINEPREFIX/drive_c/demo-markers"
mkdir -p "$markers"

# The [Files] entries of the configuration, in order, relative to the
# installation folder.
mapfile -t entries < <(tr -d '\r' <"$root/scripts/demo/Uninstall.ini" |
  awk '/^\[/ { files = ($0 == "[Files]") } files && /^[0-9]+=/ { sub(/^[0-9]+=/, ""); print }')
relative() { local path=${1#"$app_win\\"}; echo "${path//\\//}"; }
declare -A listed
for entry in "${entries[@]}"; do listed[$(relative "$entry")]=yes; done

declare -A pids
start_program() {
  local name=$1
  rm -f "$markers/$name"
  "$wine" "$app_win\\$name" --stay "C:\\demo-markers\\$name" >/dev/null 2>&1 &
  pids[$name]=$!
  for ((i = 0; i < 300; i++)); do
    [[ -f $markers/$name ]] && return
    sleep 0.1
  done
  echo "demo: $name did not start"
  exit 1
}
running() { kill -0 "${pids[$1]}" 2>/dev/null; }
# A program ended by the uninstaller may take a moment to be gone.
ended() {
  for ((i = 0; i < 30; i++)); do
    running "$1" || return 0
    sleep 0.1
  done
  return 1
}

# A fresh copy of the sample installation, with its two programs running.
arrange() {
  rm -rf "$app"
  mkdir -p "$app/data"
  cp "$exe" "$app/Uninstall.exe"
  cp "$root/scripts/demo/Uninstall.ini" "$app/Uninstall.ini"
  cp "$helper" "$app/DemoTool.exe"
  cp "$helper" "$app/DemoTray.exe"
  echo "read me" >"$app/readme.txt"
  chmod a-w "$app/readme.txt"
  echo "license" >"$app/license.txt"
  echo "settings" >"$app/data/settings.dat"
  echo "the user's own notes" >"$app/notes.txt"
  rm -f "$markers/at-start.txt"
  start_program DemoTool.exe
  start_program DemoTray.exe
  arrange_components  # --- Components
  arrange_registry
}

describe() {
  case $1 in
    DemoTool.exe) echo "the main program (MainExe, CloseMainExe=1), running" ;;
    DemoTray.exe) echo "a second program, running" ;;
    readme.txt) echo "read-only" ;;
    data/settings.dat) echo "in a subfolder" ;;
    help/manual.chm) echo "listed, but not installed" ;;
    "DemoTool Shell.dll") echo "a COM server, listed in [ActiveX] too" ;;
    license.txt) echo "a plain file" ;;
    notes.txt) echo "not listed in [Files]" ;;
    Uninstall.*) echo "the uninstaller's own file" ;;
    at-start.txt) echo "written by the start command" ;;
  esac
}

listing() {
  local file
  while IFS= read -r file; do
    printf '     %-20s %s\n' "$file" "$(describe "$file")"
  done < <(cd "$app" && find . -type f | sed 's|^\./||' | sort)
}

# Notes which listed files exist before a run, to tell "removed" from "was
# never there" afterwards.
declare -a had
remember() {
  local i
  for i in "${!entries[@]}"; do
    if [[ -f $app/$(relative "${entries[$i]}") ]]; then had[i]=yes; else had[i]=no; fi
  done
}

report() {
  local i file state name
  echo "   The running programs:"
  for name in DemoTool.exe DemoTray.exe; do
    if ended "$name"; then state="ended"; else state="still running"; fi
    printf '     %-20s %s\n' "$name" "$state"
  done
  echo "   [Files], entry by entry:"
  for i in "${!entries[@]}"; do
    file=$(relative "${entries[$i]}")
    if [[ ${had[$i]} == no ]]; then
      state="was not there: passed over"
    elif [[ -f $app/$file ]]; then
      case $file in
        Uninstall.*) state="stayed: the program's own file, for the self-removal that is still to come" ;;
        *) state="STAYED" ;;
      esac
    else
      state="removed"
      [[ $file == readme.txt ]] && state+=" (it was read-only)"
    fi
    printf '     %d  %-20s %s\n' "$i" "$file" "$state"
  done
  echo "   Not listed:"
  while IFS= read -r file; do
    [[ -n ${listed[$file]:-} ]] || printf '        %-20s stayed\n' "$file"
  done < <(cd "$app" && find . -type f | sed 's|^\./||' | sort)
  echo "   Folders left: $(cd "$app" && find . -mindepth 1 -type d | sed 's|^\./||' | sort | tr '\n' ' ')(the Folders phase is still to come)"
  report_components  # --- Components
  report_registry
}

# What the start command of [ExecAtUninstallStart] left.
start_mark() {
  if [[ -f $markers/at-start.txt ]]; then
    echo "   The start command ran: $(tr -d '\r' <"$markers/at-start.txt" | sed 's/ *$//')"
  else
    echo "   The start command did not run."
  fi
}

declare -A button_names=([1]=OK [3]=Abort [4]=Retry [5]=Ignore [6]=Yes [7]=No)

# Runs Uninstall.exe with the given switches and waits until it and every
# copy of it that it started have ended. Every question is printed,
# photographed when `shot` is set, and answered with the next button of
# `answers` (a list of ids; the last one answers the rest). Sets `code`, the
# exit code of the copy started here.
run_uninstall() {
  local -a answers=($1)
  local shot=$2
  shift 2
  local begin=$SECONDS begin_time n=0 text status answer
  begin_time=$(date +%s.%N)
  "$wine" "$app_win\\Uninstall.exe" "$@" >/dev/null 2>&1 &
  local pid=$!
  while :; do
    status=0
    text=$("$wine" "$helper" --wait-question 2 2>/dev/null) || status=$?
    # 3: no copy of the program runs any more.
    if ((status == 3)) && ! kill -0 "$pid" 2>/dev/null; then break; fi
    if ((status == 0)); then
      n=$((n + 1))
      local window bar
      IFS='|' read -r window bar <<<"$(head -1 <<<"$text")"
      printf '   Question %d, window "%s" with its progress bar at%s; the box is titled "%s":\n' \
        "$n" "${window% }" "$bar" "$(sed -n 2p <<<"$text")"
      tail -n +3 <<<"$text" | sed 's/^/     | /'
      if [[ -n $shot ]]; then
        import -window root "$shot-$n.png"
        echo "     screenshot: $shot-$n.png"
      fi
      answer=${answers[n - 1]:-${answers[-1]}}
      "$wine" "$helper" --answer "$answer" >/dev/null 2>&1 || true
      echo "     answered ${button_names[$answer]}"
    fi
    if ((SECONDS - begin > 60)); then
      echo "demo: Uninstall.exe did not end within 60 s"
      kill "$pid" 2>/dev/null || true
      break
    fi
  done
  code=0
  wait "$pid" || code=$?
  printf '   Exit code %d after %s s\n' "$code" "$(awk -v from="$begin_time" -v to="$(date +%s.%N)" 'BEGIN { printf "%.1f", to - from }')"
}

# --- Registry and environment ---------------------------------------------------
# The sample also writes registry keys in both views of HKLM\Software, keys
# and a value of the current user, a file type whose earlier registration
# waits beside it as ".demotool_copy", a user PATH item and a user variable.
# One cmd script per look, so that Wine starts once for all the reg calls.
run_cmd_script() {
  printf '%s\r\n' "$@" >"$app/../demo-registry.bat"
  "$wine" cmd /c 'C:\Program Files\demo-registry.bat' 2>/dev/null | tr -d '\r'
  rm -f "$app/../demo-registry.bat"
}

arrange_registry() {
  run_cmd_script '@echo off' \
    'reg add "HKLM\Software\Demo Tool" /v InstallDir /d "C:\Program Files\Demo Tool" /reg:64 /f >nul' \
    'reg add "HKLM\Software\Demo Tool\Plugins" /v Count /t REG_DWORD /d 2 /reg:64 /f >nul' \
    'reg add "HKLM\Software\Demo Tool" /v InstallDir /d "C:\Program Files (x86)\Demo Tool" /reg:32 /f >nul' \
    'reg add "HKCU\Software\Demo Tool\Settings" /v Theme /d dark /f >nul' \
    'reg add "HKCU\Software\Demo Shared" /v "Demo Tool" /d 1.4 /f >nul' \
    'reg add "HKCU\Software\Demo Shared" /v "Other Tool" /d 2.0 /f >nul' \
    'reg add "HKCU\Software\Classes\.demotool" /ve /d DemoTool.Document /f >nul' \
    'reg add "HKCU\Software\Classes\.demotool_copy" /ve /d Notepad.Document /f >nul' \
    'reg add "HKCU\Software\Classes\.demotool_copy\ShellNew" /v NullFile /d "" /f >nul' \
    'reg add "HKCU\Environment" /v PATH /d "C:\Tools;C:\Program Files\Demo Tool\bin;C:\Scripts" /f >nul' \
    'reg add "HKCU\Environment" /v DEMOTOOL_HOME /d "C:\Program Files\Demo Tool" /f >nul'
}

# One line per thing the sample wrote: "key|what it is", looked at with
# reg query; "present" or "gone" follows.
registry_items=(
  'reg query "HKLM\Software\Demo Tool" /reg:64|HKLM\Software\Demo Tool, 64-bit view, with a subkey'
  'reg query "HKLM\Software\Demo Tool" /reg:32|HKLM\Software\Demo Tool, 32-bit view'
  'reg query "HKCU\Software\Demo Tool"|HKCU\Software\Demo Tool, with a subkey'
  'reg query "HKCU\Software\Demo Shared" /v "Demo Tool"|HKCU\Software\Demo Shared, value "Demo Tool"'
  'reg query "HKCU\Software\Demo Shared" /v "Other Tool"|HKCU\Software\Demo Shared, value "Other Tool" (not listed)'
  'reg query "HKCU\Software\Classes\.demotool_copy"|HKCU\Software\Classes\.demotool_copy'
  'reg query "HKCU\Environment" /v DEMOTOOL_HOME|user variable DEMOTOOL_HOME'
)

report_registry() {
  local lines=('@echo off') item
  for item in "${registry_items[@]}"; do
    lines+=("${item%%|*} >nul 2>&1" 'if errorlevel 1 (echo gone) else (echo present)')
  done
  lines+=('reg query "HKCU\Software\Classes\.demotool" /ve' 'reg query "HKCU\Environment" /v PATH')
  local output
  mapfile -t output < <(run_cmd_script "${lines[@]}")
  echo "   [RegistryKeys], [RegistryValues], [Environment]:"
  local i
  for i in "${!registry_items[@]}"; do
    local state=${output[$i]}
    [[ $state == gone ]] && state=removed
    [[ $state == present ]] && state=stayed
    printf '     %-68s %s\n' "${registry_items[$i]#*|}" "$state"
  done
  local class path
  class=$(printf '%s\n' "${output[@]}" | grep -m1 'REG_SZ' | sed 's/.*REG_SZ *//')
  path=$(printf '%s\n' "${output[@]}" | grep -m1 -i '^ *PATH ' | sed 's/^ *PATH *//')
  printf '     %-68s %s\n' 'HKCU\Software\Classes\.demotool (was DemoTool.Document)' "now ${class:-missing}: restored from .demotool_copy"
  printf '     %-68s %s\n' 'user PATH (was C:\Tools;C:\Program Files\Demo Tool\bin;C:\Scripts)' "now ${path:-missing}"
}
# --- End of registry and environment --------------------------------------------

arrange
echo "== The sample installation, $app_win"
listing
describe_components  # --- Components

echo
echo "== First stage: Uninstall.exe without switches, answered No"
before=$(cd "$app" && find . -type f | sort)
run_uninstall 7 ""
if [[ $(cd "$app" && find . -type f | sort) == "$before" ]]; then
  echo "   Nothing was removed: all $(wc -l <<<"$before") files are still there."
else
  echo "   The installation changed:"
  diff <(echo "$before") <(cd "$app" && find . -type f | sort) | sed -n 's/^[<>] /     /p' || true
fi
start_mark
for name in DemoTool.exe DemoTray.exe; do
  if running "$name"; then echo "   $name is still running."; else echo "   $name has ended."; fi
done

echo
echo "== First stage answered Yes: it starts the second copy (Uninstall.exe /T) and ends"
rm -f "$markers/at-start.txt"
remember
rm -f "$shots"-*.png
run_uninstall "6 5" "$shots"
start_mark
report

echo
echo "== The whole uninstall, silent: Uninstall.exe /S, on a fresh copy of the sample"
arrange
remember
run_uninstall 5 "" /S
start_mark
report

echo
echo "== Done after $((SECONDS - started)) s"
