#!/bin/bash
# cmake --install into a temporary prefix: the programs with their ROM files and the links to
# them, the desktop entry, the icon and the disk images' types, each checked as a desktop reads it.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAILED: cmake --install"
  echo "$out"
  exit 1
fi
folder=$prefix/lib/pelkora
check "the program in its folder" test -x "$folder/pelkora"
check "the runner in its folder" test -x "$folder/pelkora-run"
check "bin/pelkora leads to it" test "$(readlink -f "$prefix/bin/pelkora")" = "$(readlink -f "$folder/pelkora")"
check "bin/pelkora-run leads to it" test "$(readlink -f "$prefix/bin/pelkora-run")" = "$(readlink -f "$folder/pelkora-run")"
check "the program answers through its link" bash -c "'$prefix/bin/pelkora' --version | grep -q '^Pelkora '"
for rom in OPENIPL.DAT CGROM.TMP; do
  if [[ -f $build/bin/$rom ]]; then
    check "$rom beside the program" cmp "$build/bin/$rom" "$folder/$rom"
  fi
done
if [[ -f $build/bin/OPENIPL.DAT && -f $build/bin/CGROM.TMP ]]; then
  check "the runner starts on the ROM files beside it" "$prefix/bin/pelkora-run" --frames 1
fi
desktop=$prefix/share/applications/pelkora.desktop
check "the desktop entry" test -f "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$desktop"
else
  echo "skipped: desktop-file-validate (install Debian's desktop-file-utils)"
fi
check "the icon the entry names" test -f "$prefix/share/icons/hicolor/64x64/apps/$(sed -n 's/^Icon=//p' "$desktop").png"
check "the image types" test -f "$prefix/share/mime/packages/pelkora.xml"
if command -v update-mime-database >/dev/null; then
  check "the types build a MIME database" update-mime-database "$prefix/share/mime"
  for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    check "$type is defined" test -f "$prefix/share/mime/$type.xml"
  done
  for name in xdf hdm dup img 2hd dim d88 88d hdf; do
    check "*.$name has a type" grep -q "application/x-x68k-.*:\*\.$name$" "$prefix/share/mime/globs2"
  done
else
  echo "skipped: update-mime-database (install Debian's shared-mime-info)"
fi
echo "install: $failures failed"
exit $((failures > 0))
