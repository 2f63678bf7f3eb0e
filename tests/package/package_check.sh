#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and builds the Debian package, then checks both:
# the files in place, the package's contents and dependencies, lintian without errors, and the
# packaged programs answering --version.
#
#   package_check.sh <build folder>
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "package_check: FAIL: $*" >&2
    failures=$((failures + 1))
}

expected=(
  usr/bin/morvane
  usr/bin/morvane-cli
  usr/share/applications/morvane.desktop
  usr/share/icons/hicolor/16x16/apps/morvane.png
  usr/share/icons/hicolor/32x32/apps/morvane.png
  usr/share/icons/hicolor/48x48/apps/morvane.png
  usr/share/icons/hicolor/128x128/apps/morvane.png
  usr/share/icons/hicolor/256x256/apps/morvane.png
  usr/share/icons/hicolor/scalable/apps/morvane.svg
  usr/share/man/man1/morvane.1.gz
  usr/share/man/man1/morvane-cli.1.gz
  usr/share/doc/morvane/README.md
  usr/share/doc/morvane/copyright
  usr/share/doc/morvane/changelog.gz
)

# 1. cmake --install into a DESTDIR.
if ! DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
fi
for f in "${expected[@]}"; do
    [ -f "$work/root/$f" ] || fail "not installed: /$f"
done
desktop="$work/root/usr/share/applications/morvane.desktop"
grep -qx 'MimeType=application/json;' "$desktop" || fail "desktop entry lacks MimeType=application/json"
grep -qx 'Categories=Development;' "$desktop" || fail "desktop entry lacks Categories=Development"
grep -qx 'Exec=morvane %F' "$desktop" || fail "desktop entry does not start morvane with the files"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
for size in 16 32 48 128 256; do
    png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/morvane.png"
    dims=$(python3 -c "import struct,sys;d=open(sys.argv[1],'rb').read(24);print('%dx%d'%struct.unpack('>II',d[16:24]))" "$png")
    [ "$dims" = "${size}x${size}" ] || fail "icon $size is $dims"
done
gzip -t "$work/root/usr/share/man/man1/morvane.1.gz" || fail "morvane.1.gz is not gzip"
zcat "$work/root/usr/share/man/man1/morvane.1.gz" | grep -q '^\.SH SYNOPSIS' || fail "morvane.1 has no synopsis"
"$work/root/usr/bin/morvane" --version | grep -qx 'Morvane 1.0' || fail "installed morvane --version"

# 2. The Debian package.
if ! (cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
fi
debs=("$work"/deb/morvane_*.deb)
if [ ! -f "${debs[0]}" ]; then
    fail "no morvane_*.deb built"
    exit 1
fi
deb=${debs[0]}
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
for f in "${expected[@]}"; do
    grep -qx "$f" "$work/contents" || fail "not in the package: /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libqt6network6 libcurl4 libyaml-0-2 qt6-qpa-plugins; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = morvane ] || fail "package name"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/morvane-cli" check "$work/unpacked/usr/share/applications/morvane.desktop" >/dev/null 2>&1
[ $? -eq 1 ] || fail "packaged morvane-cli does not run"
file "$work/unpacked/usr/bin/morvane" 2>/dev/null | grep -q 'not stripped' && fail "morvane is not stripped"

# apt-get resolves every dependency of the package (simulated: nothing is installed).
if command -v apt-get >/dev/null 2>&1; then
    apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 || {
        cat "$work/apt.log" >&2
        fail "apt-get install cannot resolve the package's dependencies"
    }
fi

if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (scripts/setup installs it)"
else
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
    cat "$work/lintian.log"
    grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
fi

echo "package_check: $(basename "$deb"), $(wc -l <"$work/contents") entries, Depends: $depends"
[ $failures -eq 0 ]
