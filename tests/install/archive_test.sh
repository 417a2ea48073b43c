#!/usr/bin/env bash
# The portable archive: cpack makes zenvik-<version>-linux-x86_64.tar.gz with
# the program, its desktop entry and icon, the README and 使用说明.txt;
# unpacked into a fresh directory, the program starts there under a virtual
# X server, its window appears, and its data (sp/) lands beside it.
# Usage: archive_test.sh <source directory> <build directory>
. "$(dirname "$0")/test_lib.sh"

version=$(sed -n 's/^project(Zenvik VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
name=zenvik-$version-linux-x86_64

echo "== cpack makes the archive"
check "cpack runs" cpack --config "$real_build/CPackConfig.cmake" -B "$scratch/package"
archive=$scratch/package/$name.tar.gz
check "it is named $name.tar.gz" [ -f "$archive" ]
expected=$(printf "$name/%s\n" README.md zenvik zenvik.desktop zenvik.png zenvik.svg 使用说明.txt | sort)
check "it holds the program, entry, icon, README and 使用说明.txt in one directory" \
  [ "$(tar -tzf "$archive" | sort)" = "$expected" ]

echo "== unpacked anywhere writable, it runs in place"
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
top=$scratch/unpacked/$name
check "its desktop entry passes desktop-file-validate" desktop-file-validate "$top/zenvik.desktop"
check "its icon is the program's" cmp -s "$source_dir/src/app/resources/zenvik.svg" "$top/zenvik.svg"

check "the program runs under xvfb-run" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$(dirname "$0")/run_until_shown.sh" "$top/zenvik" "$scratch/seen"
check "its window appears" grep -q '^window ' "$scratch/seen"
check "sp/ is created beside it" [ -d "$top/sp" ]
check "its log is beside it" [ -f "$top/log/zenvik.log" ]
[ -f "$scratch/seen" ] || sed 's/^/    | /' "$scratch/seen.log"

finish
