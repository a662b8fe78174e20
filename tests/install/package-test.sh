#!/usr/bin/env bash
# `make package`: CPack's Debian package of the game holds the program, its assets, the desktop
# entry, metainfo and icons under /usr and names its libraries as dependencies; unpacked with the
# source tree hidden, its program runs.
#   package-test.sh BUILD_DIR SOURCE_DIR
build=$1 source=$2
. "$(dirname "$0")/common.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.out" ||
  fail "cpack: $(cat "$work/cpack.out")"
deb=$(ls "$work/packages"/fruitmerge_*.deb)
dpkg-deb -f "$deb" Package Version Depends
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/fruitmerge ./usr/share/fruitmerge/Resources/TulvexEventSettingsPrototype.json \
  ./usr/share/applications/com.tulvex.fruitmerge.desktop \
  ./usr/share/metainfo/com.tulvex.fruitmerge.metainfo.xml \
  ./usr/share/icons/hicolor/256x256/apps/com.tulvex.fruitmerge.png \
  ./usr/bin/fruitmerge-inspect ./usr/share/doc/fruitmerge/copyright \
  ./usr/share/man/man6/fruitmerge.6.gz ./usr/share/man/man1/fruitmerge-inspect.1.gz; do
  grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done
! grep -q "/include/" <<<"$contents" || fail "the package carries the kit's headers"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libcurl fonts-dejavu-core; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
head -1 "$work/root/usr/share/doc/fruitmerge/copyright" |
  grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$" ||
  fail "the copyright file is not in the machine-readable format"
for page in man6/fruitmerge.6.gz man1/fruitmerge-inspect.1.gz; do
  zcat "$work/root/usr/share/man/$page" | groff -man -Tutf8 -ww -z 2>"$work/groff.err" &&
    [ ! -s "$work/groff.err" ] || fail "the manual page $page: $(cat "$work/groff.err")"
done
without_folder "$source" "$work/root/usr/bin/fruitmerge" --headless --offline --frames 120 \
  --data-dir "$work/data" >"$work/game.out" 2>"$work/game.err" ||
  fail "the packaged game failed: $(cat "$work/game.err")"
version=$("$work/root/usr/bin/fruitmerge" --version)
[ "$version" = "fruitmerge $(dpkg-deb -f "$deb" Version)" ] || fail "version $version"
echo "package: OK"
