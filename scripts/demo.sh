#!/usr/bin/env bash
# Runs Uninstall.exe on Wine against a sample installation and reports what
# happened. The sample (scripts/demo/Uninstall.ini) has a running main program
# (MainExe with CloseMainExe=1), a second running program listed in [Files], a
# read-only file, a file in a subfolder, a listed file that is not there, a
# file that is not listed, a listed log file that another program holds open,
# and a start command that leaves a mark. The demo runs the first stage and
# answers its question No, then Yes: the first stage starts the second copy
# ("/T"), whose window and questions are photographed and answered: Ignore to
# the running programs, Yes to the question about the file that stayed (its
# script is registered for the next logon) and No to the restart. It reports
# file by file, folder by folder, and that the program and its configuration
# were removed after the program had exited, by the script it left. Then it
# runs the whole uninstall silently ("/S /WAIT /LOG=...") on a fresh copy of
# the sample and shows the log and where the unregistered script for the
# file that stayed waits, and once more shown on a copy without the
# held file and the user's notes, so the folder goes too. Before all that,
# uninstcheck.exe --here tells what the configuration's [Files] will do.
# The sample's registry keys (in both views of HKLM\Software), a value, a
# file type with a copy to restore, a user PATH item and a variable are
# reported after each second stage.
#
# Runs the release program, build/windows-x86/Uninstall.exe (32-bit, under
# WOW64 as on 64-bit Windows), with its uninstcheck.exe and the COM server
# built for 32-bit, and says so; on a machine that runs no 32-bit programs it
# says that in one line at the start and at the end, and runs the 64-bit
# build. The stand-in programs are build/windows-bench/demo_helper.exe (make
# demo builds all of them). The screenshots go to /tmp, or to DEMO_SHOTS (made
# when missing).
set -euo pipefail

self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
root="$(cd "$(dirname "$self")/.." && pwd)"
source "$root/scripts/wine-prefix.sh"
if runs_32bit_programs; then
  program_bits=32
  build=$root/build/windows-x86
  program_note="the release, build/windows-x86/Uninstall.exe (32-bit), on 64-bit Windows (WOW64)"
else
  program_bits=64
  build=$root/build/windows-x64
  program_note="the 64-bit build, build/windows-x64/Uninstall.exe"
fi
exe=$build/Uninstall.exe
checker=$build/uninstcheck.exe
helper=$root/build/windows-bench/demo_helper.exe
timeouts=("$root/build/windows-x64/timeout.exe")
[[ $program_bits == 32 ]] && timeouts+=("$root/build/windows-x86/timeout.exe")
for file in "$exe" "$checker" "$helper" "${timeouts[@]}"; do
  [[ -f $file ]] || { echo "demo: build $file first (make demo does)"; exit 1; }
done

# Everything runs on one virtual display, the one the screenshots show.
if [[ -z ${DEMO_ON_DISPLAY:-} ]]; then
  DEMO_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$self" "$@"
fi

# The screenshots' folder is made now: a name that cannot be one stops the
# demo before its work rather than at its first screenshot.
shots_folder=${DEMO_SHOTS:-/tmp}
mkdir -p -- "$shots_folder" || { echo "demo: cannot make the screenshots' folder $shots_folder"; exit 1; }
shots=$shots_folder/uninstall-demo
work=$(mktemp -d /tmp/uninstall-demo.XXXXXX)
# The demo's programs end with its Wine server, while the display still
# exists.
cleanup() {
  end_wine_prefix
  rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS

[[ $program_bits == 32 ]] || not_the_release "the demo runs the 64-bit build"
echo "== The program: $program_note"
echo "== Preparing a Wine machine"
mkdir -p "$work/prefix"
make_wine_prefix "$work/prefix"
add_timeout_stand_ins "${timeouts[@]}"
# Without drive Z: the demo's own tools run from the prefix too, and every
# Wine program starts in its drive C:.
copy_into_prefix demo-tools "$checker" "$helper"
helper_win='C:\demo-tools\demo_helper.exe'
cd "$WINEPREFIX/drive_c"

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
# Starts the program $2 (Windows path), which makes and holds open the file
# $3 (Windows path; $4 the same file here) once it runs.
start_holding() {
  local name=$1 program=$2 held=$3 held_here=$4
  rm -f "$held_here"
  "$wine" "$program" --stay "$held" >/dev/null 2>&1 &
  pids[$name]=$!
  for ((i = 0; i < 300; i++)); do
    [[ -f $held_here ]] && return
    sleep 0.1
  done
  echo "demo: $name did not start"
  exit 1
}
start_program() {
  start_holding "$1" "$app_win\\$1" "C:\\demo-markers\\$1" "$markers/$1"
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

# A fresh copy of the sample installation, with its two programs running;
# unless $1 is "clean", also the user's notes and a program of another vendor
# (outside the installation, unknown to the uninstaller) that holds
# data/sync.log open.
arrange() {
  local kind=${1:-}
  if [[ -n ${pids[DemoSync.exe]:-} ]]; then
    kill "${pids[DemoSync.exe]}" 2>/dev/null || true
    wait "${pids[DemoSync.exe]}" 2>/dev/null || true
    unset 'pids[DemoSync.exe]'
  fi
  rm -rf "$app"
  mkdir -p "$app/data"
  cp "$exe" "$app/Uninstall.exe"
  if [[ $program_bits == 32 ]]; then
    cp "$root/scripts/demo/Uninstall.ini" "$app/Uninstall.ini"
  else
    # The view code 3 is the process's own view, the 64-bit one for the
    # 64-bit build, which reaches the 32-bit view through Wow6432Node.
    sed 's/^1=3HKEY_LOCAL_MACHINE\\Software\\Demo Tool/1=DHKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Demo Tool/' \
      "$root/scripts/demo/Uninstall.ini" >"$app/Uninstall.ini"
  fi
  cp "$helper" "$app/DemoTool.exe"
  cp "$helper" "$app/DemoTray.exe"
  echo "read me" >"$app/readme.txt"
  chmod a-w "$app/readme.txt"
  echo "license" >"$app/license.txt"
  echo "settings" >"$app/data/settings.dat"
  rm -f "$markers/at-start.txt"
  start_program DemoTool.exe
  start_program DemoTray.exe
  if [[ $kind == clean ]]; then
    echo "log" >"$app/data/sync.log"
  else
    echo "the user's own notes" >"$app/notes.txt"
    cp "$helper" "$markers/DemoSync.exe"
    start_holding DemoSync.exe 'C:\demo-markers\DemoSync.exe' "$app_win\\data\\sync.log" "$app/data/sync.log"
  fi
  arrange_components  # --- Components
  arrange_registry
}

describe() {
  case $1 in
    DemoTool.exe) echo "the main program (MainExe, CloseMainExe=1), running" ;;
    DemoTray.exe) echo "a second program, running" ;;
    readme.txt) echo "read-only" ;;
    data/settings.dat) echo "in a subfolder" ;;
    data/sync.log) [[ -n ${pids[DemoSync.exe]:-} ]] && echo "held open by DemoSync.exe, another vendor's program" ;;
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
declare -A had_folder
remember() {
  local i
  for i in help data; do
    if [[ -d $app/$i ]]; then had_folder[$i]=yes; else had_folder[$i]=no; fi
  done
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
        data/sync.log) state="stayed: held open; left to the script for the files that stayed" ;;
        *) state="STAYED" ;;
      esac
    else
      state="removed"
      [[ $file == readme.txt ]] && state+=" (it was read-only)"
      [[ $file == Uninstall.* ]] && state="removed after exit, by the script it left"
    fi
    printf '     %d  %-20s %s\n' "$i" "$file" "$state"
  done
  if [[ -d $app ]]; then
    echo "   Not listed:"
    while IFS= read -r file; do
      [[ -n ${listed[$file]:-} ]] || printf '        %-20s stayed\n' "$file"
    done < <(cd "$app" && find . -type f | sed 's|^\./||' | sort)
  fi
  echo "   [Folders], removed when empty:"
  for file in help data; do
    if [[ ${had_folder[$file]} == no ]]; then
      state="was not there: passed over"
    elif [[ -d $app/$file ]]; then
      state="stayed, holding: $(cd "$app/$file" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
    else
      state="removed"
    fi
    printf '        %-20s %s\n' "$file" "$state"
  done
  if [[ -d $app ]]; then
    echo "   The installation folder stayed, holding: $(cd "$app" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
  else
    echo "   The installation folder was removed after exit, by the script's rmdir: $app_win"
  fi
  for file in Uninstall.exe Uninstall.ini; do
    if [[ -f $app/$file ]]; then echo "   $file: STAYED"; else echo "   $file: removed after exit"; fi
  done
  report_leftovers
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
    text=$("$wine" "$helper_win" --wait-question 2 2>/dev/null) || status=$?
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
      "$wine" "$helper_win" --answer "$answer" >/dev/null 2>&1 || true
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

# The uninstaller's scripts. Under Wine every process is elevated, and an
# elevated run keeps each script in a folder of its own that only
# administrators can change: the self-removal script in the Windows folder's
# Temp, the one for the files that stayed in ProgramData until the next
# logon, or, when nobody was asked to register it (a silent run), in the
# Windows folder's Temp too, where the system's clean-up reaches it.
windows_temp=$WINEPREFIX/drive_c/windows/temp
program_data=$WINEPREFIX/drive_c/ProgramData
# The folders of the script named $2 in $1.
folders_of() { find "$1" -mindepth 2 -maxdepth 2 -path "$1/Uninstall-*/$2" -printf '%h\n' 2>/dev/null; }

# The self-removal script waits two seconds after the program has exited,
# then deletes the program, its configuration and itself with its folder.
wait_for_self_removal() {
  local begin=$SECONDS
  while [[ -n $(folders_of "$windows_temp" Uninstall.bat) ]] && ((SECONDS - begin < 20)); do sleep 0.2; done
  if [[ -n $(folders_of "$windows_temp" Uninstall.bat) ]]; then
    echo "   The self-removal script did not finish within 20 s."
  else
    echo "   The self-removal script has run and deleted itself with its folder ($((SECONDS - begin)) s after the program's exit)."
  fi
}

# The script for the files that stayed, and its RunOnce entry.
report_leftovers() {
  local folder place
  folder=$(folders_of "$program_data" ZephList.bat | head -1)
  place='ProgramData'
  if [[ -z $folder ]]; then
    folder=$(folders_of "$windows_temp" ZephList.bat | head -1)
    place='Windows\Temp'
  fi
  if [[ -n $folder ]]; then
    echo "   The script for the files that stayed, $place\\$(basename "$folder")\\ZephList.bat:"
    tr -d '\r' <"$folder/ZephList.bat" | sed 's/^/     | /'
    local value
    value=$(run_cmd_script 'reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce" /v "Uninstall Demo Tool"' |
      grep -m1 REG_SZ | sed 's/.*REG_SZ *//') || true
    echo "   Registered to run at the next logon (HKCU\...\RunOnce, \"Uninstall Demo Tool\"): ${value:-no (a silent run asks nothing and registers nothing: the script waits in the Windows folder's Temp, which the system's clean-up of temporary files empties, and ProgramData keeps nothing of it)}"
    # Cleared for the next run of the demo.
    rm -rf "$folder"
    run_cmd_script '@echo off' 'reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce" /v "Uninstall Demo Tool" /f >nul 2>&1' 'exit /b 0'
  else
    echo "   No script for files that stayed."
  fi
}

# --- Registry and environment ---------------------------------------------------
# The sample also writes registry keys in both views of HKLM\Software, keys
# and a value of the current user, a file type whose earlier registration
# waits beside it as ".demotool_copy", a user PATH item and a user variable.
# One cmd script per look, so that Wine starts once for all the reg calls.
run_cmd_script() {
  printf '%s\r\n' "$@" >"$(dirname "$app")/demo-registry.bat"
  "$wine" cmd /c 'C:\Program Files\demo-registry.bat' 2>/dev/null | tr -d '\r'
  rm -f "$(dirname "$app")/demo-registry.bat"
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
    'reg add "HKCU\Environment" /v DEMOTOOL_HOME /d "C:\Program Files\Demo Tool" /f >nul' \
    'reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce" /f >nul'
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
  path=$(printf '%s\n' "${output[@]}" | grep -m1 -i '^ *PATH ' | sed 's/^ *PATH *REG_[A-Z_]* *//')
  printf '     %-68s %s\n' 'HKCU\Software\Classes\.demotool (was DemoTool.Document)' "now ${class:-missing}: restored from .demotool_copy"
  printf '     %-68s %s\n' 'user PATH (was C:\Tools;C:\Program Files\Demo Tool\bin;C:\Scripts)' "now ${path:-missing}"
}
# --- End of registry and environment --------------------------------------------

arrange
echo "== The sample installation, $app_win"
listing
describe_components  # --- Components

echo
echo "== uninstcheck.exe --here on the sample's Uninstall.ini: [Files] as the program will read it,"
echo "   what is on this machine now, and the findings"
check_code=0
check_output=$("$wine" 'C:\demo-tools\uninstcheck.exe' --here "$app_win\\Uninstall.ini" 2>/dev/null |
  tr -d '\r') || check_code=$?
awk '/^[0-9]+\. Files /{show=1} show && /^$/{exit} show' <<<"$check_output" | sed 's/^/   /'
grep -E ': (error|warning|note): |^[0-9]+ errors' <<<"$check_output" | sed 's/^/   /' || true
echo "   Exit code $check_code"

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
run_uninstall "6 5 5 6 7" "$shots"
wait_for_self_removal
start_mark
report

echo
echo "== The whole uninstall, silent, as a deployment tool runs it: Uninstall.exe /S /WAIT"
echo "   /LOG=C:\\uninstall-demo.log, on a fresh copy of the sample; the first stage waits for"
echo "   the second copy and ends with its exit code"
arrange
remember
log_file=$WINEPREFIX/drive_c/uninstall-demo.log
rm -f "$log_file"
run_uninstall 5 "" /S /WAIT '/LOG=C:\uninstall-demo.log'
wait_for_self_removal
start_mark
report
if [[ -f $log_file ]]; then
  echo "   The log, C:\\uninstall-demo.log (time column left out):"
  tr -d '\r' <"$log_file" | cut -f2- | sed 's/^/     | /'
  rm -f "$log_file"
else
  echo "   No log was written."
fi

echo
echo "== The whole uninstall once more, shown, on a fresh copy without the held file and the"
echo "   user's notes: answered Yes, Ignore, Ignore, and OK to the closing box"
arrange clean
remember
run_uninstall "6 5 5 1" "$shots-complete"
wait_for_self_removal
start_mark
report

echo
echo "== Done after $((SECONDS - started)) s, with $program_note"
[[ $program_bits == 32 ]] || not_the_release "the demo ran the 64-bit build"

