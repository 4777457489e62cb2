#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what Quill Pad's
# installation must hold: the program, its manual page (which must format
# without a warning), the desktop entry naming the installed program and
# icon, and the icon itself.
#   check-install.sh BUILD_DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/quillpad share/man/man1/quillpad.1 share/applications/quillpad.desktop \
         share/icons/hicolor/scalable/apps/quillpad.svg; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/quillpad" ] || fail "bin/quillpad is not executable"

desktop="$prefix/share/applications/quillpad.desktop"
[ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || fail "the desktop entry has no [Desktop Entry] group"
grep -qx 'Exec=quillpad %F' "$desktop" || fail "the desktop entry does not start the installed program"
grep -qx 'Icon=quillpad' "$desktop" || fail "the desktop entry does not name the installed icon"
grep -qx 'MimeType=text/plain;' "$desktop" || fail "the desktop entry does not offer to open text files"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/quillpad.svg" || fail "the icon is no SVG picture"

if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/quillpad.1" 2>&1 || true)
  [ -z "$warnings" ] || fail "quillpad.1 formats with warnings: $warnings"
fi
echo "installation complete under a temporary prefix"
