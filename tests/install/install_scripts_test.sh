#!/usr/bin/env bash
# scripts/install and scripts/uninstall for one user, on a temporary HOME and
# XDG directories: what goes where, the validators, updating over an older
# install, moving the build tree's data in, and what is refused while Zenvik
# runs.
# Usage: install_scripts_test.sh <source directory> <build directory>
. "$(dirname "$0")/test_lib.sh"

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
# What make_data writes, file by file.
data=$(make_data "$scratch/data_as_made" && tree_sums "$scratch/data_as_made")

echo "== a first install places the program, menu entry, icons and metainfo (XDG_DATA_HOME set and unset)"
for data_home in "$scratch/data" ""; do
  fresh_home
  if [ -n "$data_home" ]; then export XDG_DATA_HOME=$data_home; else unset XDG_DATA_HOME; fi
  share=${data_home:-$HOME/.local/share}
  make_build "$scratch/build"
  check "install runs" run_script install "$scratch/build"
  check "the program is this build's" cmp -s "$real_build/src/zenvik" "$installed/zenvik"
  check "the program directory is the seller's only" [ "$(stat -c %a "$installed")" = 700 ]
  entry=$share/applications/zenvik.desktop
  check "the menu entry passes desktop-file-validate" desktop-file-validate "$entry"
  check "the menu entry starts the installed program" grep -qxF "Exec=\"$installed/zenvik\"" "$entry"
  check "the menu entry's name is the Chinese one" [ "$(grep -m1 '^Name' "$entry")" = "Name=Zenvik淘宝自动发货" ]
  check "the SVG icon is the program's" cmp -s "$source_dir/src/app/resources/zenvik.svg" "$share/icons/hicolor/scalable/apps/zenvik.svg"
  for size in 48 256; do
    check "the ${size} px icon" [ "$(png_size "$share/icons/hicolor/${size}x${size}/apps/zenvik.png")" = "${size}x${size}" ]
  done
  metainfo=$share/metainfo/com.zenvik.zenvik.metainfo.xml
  check "the metainfo passes appstreamcli validate" appstreamcli validate --no-net "$metainfo"
  check "the metainfo names the menu entry" grep -qF '<launchable type="desktop-id">zenvik.desktop</launchable>' "$metainfo"
  if [ -n "$data_home" ]; then
    check "nothing goes to ~/.local/share when XDG_DATA_HOME is set" [ ! -e "$HOME/.local/share" ]
  fi
  check "no data appears at install" [ "$(ls -A "$installed")" = "$(printf 'zenvik\nzenvik.lock')" ]
done
export XDG_DATA_HOME=$scratch/data

echo "== the metainfo's newest release is this version"
version=$(sed -n 's/^project(Zenvik VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
check "release $version listed first" \
  [ "$(grep -m1 -o '<release version="[^"]*"' "$source_dir/packaging/com.zenvik.zenvik.metainfo.xml")" = "<release version=\"$version\"" ]

echo "== updating over an older install replaces the program file only"
fresh_home
make_build "$scratch/build"
mkdir -p "$installed"
make_data "$installed"
echo "an older build" >"$installed/zenvik"
before=$(tree_sums "$installed" zenvik)
check "install runs" run_script install "$scratch/build"
check "the program is the new build's" cmp -s "$real_build/src/zenvik" "$installed/zenvik"
check "every data file is as it was" [ "$before" = "$(tree_sums "$installed" zenvik zenvik.lock)" ]
check "nothing is moved in" not_said Moved

echo "== refused while that copy runs: the program stays, the message says to quit from the tray"
hold_lock "$installed"
check "install is refused" not run_script install "$scratch/build"
check "the message names the tray's 退出" said "choose 退出"
echo "an older build" >"$scratch/older"
cp "$scratch/older" "$installed/zenvik"
run_script install "$scratch/build" || true
check "the older program is still there" cmp -s "$scratch/older" "$installed/zenvik"
release_lock

echo "== moving in: the build tree's data moves, after a backup; CMake's files stay"
for install_dir_before in empty "ran without a catalogue"; do
  fresh_home
  make_build "$scratch/build"
  make_data "$scratch/build/src"
  : >"$scratch/build/src/zenvik.lock"
  products=$(cd "$scratch/build/src" && find log browser -path '*/CMakeFiles' -o -name '*.cmake' -o -name '*.a' -o -name '*_autogen' | sort)
  if [ "$install_dir_before" != empty ]; then
    mkdir -p "$installed/browser" "$installed/sp"
    echo "signed out" >"$installed/browser/cookies.txt"
  fi
  check "install runs ($install_dir_before)" run_script install "$scratch/build"
  check "it says it moved the data" said "Moved Zenvik's data"
  check "the data is in the install directory" [ "$data" = "$(tree_sums "$installed" zenvik zenvik.lock)" ]
  backup=$(ls -d "$HOME"/.local/opt/zenvik-before-moving-in-*)
  check "the backup holds the data as it was" [ "$data" = "$(tree_sums "$backup/build-tree")" ]
  check "the message names the backup" said "$backup"
  check "the backup is the seller's only" [ "$(stat -c %a "$backup" "$backup/build-tree" | sort -u)" = 700 ]
  check "CMake's files stay in the build tree" [ "$products" = "$(cd "$scratch/build/src" && find log browser -path '*/CMakeFiles' -o -name '*.cmake' -o -name '*.a' -o -name '*_autogen' | sort)" ]
  check "no data is left in the build tree" [ -z "$(cd "$scratch/build/src" && find . -name 'sp*' -o -name 'ledger.db*' -o -name server.ini -o -name notice.ini -o -name backup -o -name 'zenvik*.log' -o -name cookies.txt)" ]
  if [ "$install_dir_before" != empty ]; then
    check "what the install directory held went into the backup" grep -qx "signed out" "$backup/replaced/browser/cookies.txt"
  fi
done

echo "== moving in is refused while Zenvik runs in the build tree, or after a cut-short write"
for refusal in running journal; do
  fresh_home
  make_build "$scratch/build"
  make_data "$scratch/build/src"
  case $refusal in
    running) hold_lock "$scratch/build/src" ;;
    journal) echo "hot" >"$scratch/build/src/sp/卡1.edb-journal" ;;
  esac
  before=$(tree_sums "$scratch/build/src" zenvik.lock)
  check "install is refused ($refusal)" not run_script install "$scratch/build"
  check "the build tree is as it was ($refusal)" [ "$before" = "$(tree_sums "$scratch/build/src" zenvik.lock)" ]
  check "the install directory holds no data ($refusal)" [ ! -e "$installed/sp.edb" -a ! -e "$installed/zenvik" ]
  if [ $refusal = running ]; then
    check "the message says to quit from the tray" said "choose 退出"
    release_lock
  fi
done

echo "== both hold a catalogue: the installed data is used, the build tree's is left alone"
fresh_home
make_build "$scratch/build"
make_data "$scratch/build/src"
mkdir -p "$installed"
make_data "$installed"
build_before=$(tree_sums "$scratch/build/src")
installed_before=$(tree_sums "$installed")
check "install runs" run_script install "$scratch/build"
check "the build tree is as it was" [ "$build_before" = "$(tree_sums "$scratch/build/src")" ]
check "the installed data is as it was" [ "$installed_before" = "$(tree_sums "$installed" zenvik zenvik.lock)" ]
check "it says so" said "left alone"

echo "== uninstall removes the program, entry, icons, metainfo and its autostart entry, and keeps the data"
fresh_home
make_build "$scratch/build"
run_script install "$scratch/build" >/dev/null
make_data "$installed"
data_before=$(tree_sums "$installed" zenvik zenvik.lock)
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nExec="%s"\n' "$installed/zenvik" >"$XDG_CONFIG_HOME/autostart/zenvik.desktop"
hold_lock "$installed"
check "uninstall is refused while Zenvik runs" not run_script uninstall
check "the message says to quit from the tray" said "choose 退出"
check "the program is still there" [ -x "$installed/zenvik" ]
release_lock
check "uninstall runs" run_script uninstall
check "the program is gone" [ ! -e "$installed/zenvik" ]
check "the menu entry, icons and metainfo are gone" [ -z "$(find "$XDG_DATA_HOME" -type f)" ]
check "the autostart entry of the installed program is gone" [ ! -e "$XDG_CONFIG_HOME/autostart/zenvik.desktop" ]
check "the data is kept" [ "$data_before" = "$(tree_sums "$installed" zenvik.lock)" ]
check "it says where the data is and how to remove it" said "rm -rf '$installed'"

echo "== an autostart entry of another copy stays"
run_script install "$scratch/build" >/dev/null
printf '[Desktop Entry]\nExec="/elsewhere/zenvik"\n' >"$XDG_CONFIG_HOME/autostart/zenvik.desktop"
check "uninstall runs" run_script uninstall
check "the other copy's autostart entry stays" [ -e "$XDG_CONFIG_HOME/autostart/zenvik.desktop" ]

echo "== bad arguments are named"
check "a missing build directory" not run_script install "$scratch/nowhere"
check "it is named" said "No build directory $scratch/nowhere"
check "a directory without a build" not run_script install "$scratch"
check "it says to build first" said "build it first"
check "two arguments" not run_script install a b
export HOME=$scratch/jörg
mkdir -p "$HOME"
check "a home whose name code page 936 cannot hold" not run_script install "$scratch/build"
check "it is named" said "Zenvik cannot keep its data in $HOME/.local/opt/zenvik"
check "uninstall takes none" not run_script uninstall x

finish
