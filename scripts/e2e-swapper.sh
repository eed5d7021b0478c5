#!/usr/bin/env bash
# Swaps folders for links and back, again and again, while an end-to-end test
# asks for it: as another user could while an elevated uninstall removes what
# those folders hold. A Windows program cannot make a link under Wine 8, so
# the run's own Unix side does it (scripts/run-e2e.sh starts one per prefix).
#
# The test writes C:\quarvel-e2e-swap\go.txt, one "FOLDER|TARGET" pair of
# Windows paths on drive C: a line; while that file exists, each FOLDER is set
# aside and a link to TARGET put in its place, then the link taken away and
# the folder put back, every few milliseconds. When the test deletes go.txt,
# every folder is put back and stopped.txt names the number of swaps.
# Ends when the control folder is gone.
set -uo pipefail

prefix=$1
control="$prefix/drive_c/quarvel-e2e-swap"

# C:\a\b as the prefix's Unix path.
unix_path() {
  local path=${1#[Cc]:\\}
  printf '%s\n' "$prefix/drive_c/${path//\\//}"
}

put_back() {
  local folder
  for folder in "${folders[@]}"; do
    [[ -L $folder ]] && rm -f "$folder"
    [[ -d $folder.set-aside && ! -e $folder ]] && mv -T "$folder.set-aside" "$folder" 2>/dev/null
  done
}

while [[ -d $control ]]; do
  if [[ -f $control/go.txt ]]; then
    folders=()
    targets=()
    while IFS='|' read -r folder target; do
      [[ -n $folder && -n $target ]] || continue
      folders+=("$(unix_path "$folder")")
      targets+=("$(unix_path "$target")")
    done < <(tr -d '\r' <"$control/go.txt")
    swaps=0
    while [[ -f $control/go.txt ]]; do
      for index in "${!folders[@]}"; do
        folder=${folders[index]}
        [[ -d $folder && ! -L $folder ]] && mv -T "$folder" "$folder.set-aside" 2>/dev/null &&
          ln -s "${targets[index]}" "$folder"
      done
      sleep 0.002
      put_back
      swaps=$((swaps + 1))
      sleep 0.002
    done
    put_back
    echo "$swaps" >"$control/stopped.txt"
  fi
  sleep 0.02
done
