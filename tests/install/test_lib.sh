# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source this file
# Shared by the install tests (bash): a scratch directory with its own HOME
# and XDG directories, removed at the end; a build directory that holds this
# build's program; and checks that count their failures.
# Usage, sourced: . test_lib.sh <source directory> <build directory>
set -euo pipefail
source_dir=$1
real_build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
installed=$HOME/.local/opt/zenvik
failures=0

check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "every check passed"
}

# A build directory as scripts/install reads it, holding this build's
# program and entry writer; its src/log and src/browser hold CMake's entries
# of the real build tree, by name.
make_build() {
  local dir=$1 module entry
  mkdir -p "$dir/src" "$dir/tools"
  ln -s "$real_build/src/zenvik" "$dir/src/zenvik"
  ln -s "$real_build/tools/zenvik_desktop_entry" "$dir/tools/zenvik_desktop_entry"
  for module in log browser; do
    mkdir -p "$dir/src/$module"
    for entry in "$real_build/src/$module"/*; do
      if [ -d "$entry" ]; then mkdir "$dir/src/$module/$(basename "$entry")"; else : >"$dir/src/$module/$(basename "$entry")"; fi
    done
  done
}

# Files of the program's data, as the program keeps them, in directory $1.
make_data() {
  local dir=$1
  mkdir -p "$dir/sp" "$dir/log" "$dir/browser/Local Storage" "$dir/backup/20261201-101010/sp"
  for file in sp.edb ledger.db ledger.db.v1-1765000000.bak server.ini notice.ini sp/卡1.edb sp/卡12.edb log/zenvik.log log/zenvik.1.log \
    browser/cookies.txt browser/Cookies "browser/Local Storage/leveldb" backup/20261201-101010/sp.edb; do
    echo "data: $file" >"$dir/$file"
  done
}

# Each file below directory $1 with its checksum, sorted, leaving out the
# names that follow.
tree_sums() {
  local dir=$1
  shift
  (cd "$dir" && find . -type f | sort | while read -r file; do
    case " $* " in *" ${file#./} "*) continue ;; esac
    printf '%s %s\n' "$(sha256sum <"$file" | cut -c1-64)" "$file"
  done)
}

# Holds program directory $1's lock in this shell, as a running Zenvik
# does, until release_lock.
hold_lock() {
  exec {held_lock}<>"$1/zenvik.lock"
  flock -n "$held_lock"
}
release_lock() { exec {held_lock}>&-; }

# Empties HOME and the XDG directories for the next case.
fresh_home() {
  rm -rf "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$scratch/build"
  mkdir -p "$HOME"
}

# Runs a script of scripts/ with its output in $output; its exit status.
output=$scratch/output
run_script() {
  local status=0
  "$source_dir/scripts/$1" "${@:2}" >"$output" 2>&1 || status=$?
  sed 's/^/    | /' "$output"
  return $status
}
said() { grep -qF -- "$1" "$output"; }
not() { ! "$@"; }
not_said() { ! said "$1"; }
