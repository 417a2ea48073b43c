# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source this file
# Where scripts/install puts Zenvik for one user, and the check that no
# copy of Zenvik runs; sourced by scripts/install and scripts/uninstall.

# The program keeps its data beside its program file, so it lives in a
# directory of the seller's own.
install_dir="$HOME/.local/opt/zenvik"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
menu_entry="$data_home/applications/zenvik.desktop"
metainfo="$data_home/metainfo/com.zenvik.zenvik.metainfo.xml"
icon_svg="$data_home/icons/hicolor/scalable/apps/zenvik.svg"
icon_48="$data_home/icons/hicolor/48x48/apps/zenvik.png"
icon_256="$data_home/icons/hicolor/256x256/apps/zenvik.png"

fail() {
  echo "$*" >&2
  exit 1
}

# Takes the program directory's single-instance lock (zenvik.lock, the
# kernel's advisory lock that the program holds while it runs) and keeps it
# until this script ends, so Zenvik cannot start there meanwhile. Refuses
# while Zenvik runs from that directory.
hold_program_directory() {
  local dir=$1 lock_fd
  # As the program makes it: readable by its owner only.
  (umask 077 && : >>"$dir/zenvik.lock") || fail "Cannot open $dir/zenvik.lock."
  exec {lock_fd}<>"$dir/zenvik.lock"
  if ! flock -n "$lock_fd"; then
    fail "Zenvik is running from $dir. Quit it first: right-click its tray icon and choose 退出, then run this again. Nothing was changed."
  fi
}
