#!/usr/bin/env bash
# The one apt command of the README (and of the archive's 使用说明.txt) names
# every Debian package the program needs at run time: the owner of each
# library the program links (its ELF NEEDED entries), of Qt WebEngine's
# browser process, of Qt's X11 platform plugin and of Qt's Chinese texts;
# and one of the fonts that show Chinese.
# Usage: runtime_packages_test.sh <source directory> <build directory>
. "$(dirname "$0")/test_lib.sh"
program=$real_build/src/zenvik

# The packages of the document's "sudo apt-get install" command, one a line.
listed_packages() {
  sed -n '/sudo apt-get install/,/[^\\]$/p' "$1" | tr -d '\\' | tr -s ' ' '\n' |
    sed '1,/^install$/d' | { grep -v -e '^-' -e '^$' || true; } | sort -u
}

# The package that holds the file (by its path or, for a link, its target).
owner() {
  { dpkg -S "$1" 2>/dev/null || dpkg -S "$(readlink -f "$1")"; } | head -1 | cut -d: -f1
}

known_package() { dpkg-query -W "$1" >/dev/null 2>&1; }

needed() {
  local library
  objdump -p "$program" | awk '$1 == "NEEDED" {print $2}' | while read -r library; do
    owner "$(ldd "$program" | awk -v l="$library" '$1 == l {print $3}')"
  done
  owner "$(qtpaths6 --query QT_INSTALL_LIBEXECS)/QtWebEngineProcess"
  owner "$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms/libqxcb.so"
  owner "$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)/qtbase_zh_CN.qm"
}

# The packages of the fonts that show Chinese, one a line.
chinese_font_packages() {
  local file
  fc-list ':lang=zh-cn' file | cut -d: -f1 | while read -r file; do owner "$file"; done | sort -u
}

readme=$(listed_packages "$source_dir/README.md")
instructions=$(listed_packages "$source_dir/packaging/使用说明.txt")
echo "README lists: ${readme//$'\n'/ }"
check "the README lists packages" [ -n "$readme" ]
check "使用说明.txt lists the same" [ "$readme" = "$instructions" ]
for package in $(needed | sort -u); do
  check "the list names $package" grep -qx -- "$package" <<<"$readme"
done
check "the list names a package of a font that shows Chinese" \
  [ -n "$(comm -12 <(chinese_font_packages) <(echo "$readme"))" ]
for package in $readme; do
  check "$package is a Debian package on this machine" known_package "$package"
done

finish
