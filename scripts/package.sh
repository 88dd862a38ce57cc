#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it:
#   - the manual pages, the desktop entry and the AppStream metadata pass their
#     linters;
#   - dpkg-buildpackage builds the package from a copy of the tree, and
#     lintian finds no error or warning in it;
#   - the programs unpacked from the .deb (dpkg-deb -x) convert the sample
#     object, open the dialog from its module, inspect the movie and export it
#     as a web page, and each has its manual page;
#   - `cmake --install` into a DESTDIR, from a build configured for /usr as
#     the package's is, installs the same files as the package.
# Everything is made under build-package/, where the .deb stays afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

# The default preset's build gives render_sample and the DESTDIR install,
# which installs every program.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target ovix ovix-inspect ovix-web render_sample

app_id=org.ovix.ovix
version=$(dpkg-parsechangelog -S Version)
# One version everywhere: the programs' --version comes from CMake's.
cmake_version=$(sed -n 's/^project(ovix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$cmake_version" != "$version" ]; then
  echo "debian/changelog says $version, CMakeLists.txt says $cmake_version"
  exit 1
fi
for file in man/*.1 "data/$app_id.metainfo.xml"; do
  grep -q -e "^\.TH .* \"ovix $version\"" -e "<release version=\"$version\"" "$file" ||
    { echo "$file does not name version $version"; exit 1; }
done

out=build-package
rm -rf "$out"
mkdir -p "$out"

echo "== lint the manual pages, the desktop entry and the metadata"
for page in man/*.1; do
  # groff prints its warnings and exits 0; any output is a fault.
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
  mandoc -T lint -W style "$page"
done
desktop-file-validate "data/$app_id.desktop"
appstreamcli validate --no-net --pedantic "data/$app_id.metainfo.xml"

echo "== build the package"
# dpkg-buildpackage writes beside the source tree it builds: build a copy, so
# that its outputs stay in $out. The copy holds what git would commit.
source=$out/ovix-$version
mkdir -p "$source"
git ls-files -z --cached --others --exclude-standard |
  xargs -0 tar -c --no-recursion -f - | tar -x -C "$source" -f -
# Debian's own knob, DEB_BUILD_OPTIONS, may ask for fewer jobs or nocheck.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
(cd "$source" && dpkg-buildpackage -us -uc -b)
deb=$out/ovix_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb
changes=${deb%.deb}.changes

echo "== lintian"
# The .changes names the .deb, so both are checked.
lintian --fail-on error,warning --display-info "$changes"

echo "== the unpacked programs, on the sample object"
root=$out/root
dpkg-deb -x "$deb" "$root"
object=$out/object
movie=$object/output.mov
build/render_sample "$object"  # 24 pan x 3 tilt views
views=72

# run LOG PROGRAM ARGS...: runs an unpacked program; on failure shows what it said.
run() {
  local log=$out/$1
  shift
  "$root/usr/bin/$1" "${@:2}" </dev/null >"$log" 2>&1 || {
    echo "$* failed:"
    cat "$log"
    exit 1
  }
}

# One check per program, in the package's order: ovix makes the movie that the
# others read. A program without a check here fails the run.
check_ovix() {
  run convert.log ovix "$object" 3
  grep -q "Operation Completed" "$out/convert.log" || { echo "ovix did not complete"; exit 1; }
  # A QuickTime movie that starts with its movie atom.
  [ "$(head -c 8 "$movie" | tail -c 4)" = moov ] || {
    echo "$movie does not start with a 'moov' atom"
    exit 1
  }
  # The dialog is a module in the package's library folder. Without a display
  # its words about the display come from the module itself...
  local status=0
  DISPLAY='' WAYLAND_DISPLAY='' "$root/usr/bin/ovix" </dev/null >"$out/dialog.log" 2>&1 ||
    status=$?
  [ "$status" -eq 2 ] && grep -q "the dialog needs a display" "$out/dialog.log" || {
    echo "ovix did not load its dialog (status $status):"
    cat "$out/dialog.log"
    exit 1
  }
  # ...and with one it opens, mapping the module from the package.
  # shellcheck disable=SC2016
  xvfb-run -a sh -c '"$1" </dev/null >"$2" 2>&1 & pid=$!
    for i in $(seq 100); do grep -q "$3" /proc/$pid/maps 2>/dev/null && break; sleep 0.1; done
    grep -q "$3" /proc/$pid/maps; found=$?; kill $pid; wait $pid; exit $found' \
    open-dialog "$root/usr/bin/ovix" "$out/dialog-open.log" "$root/usr/lib/.*/ovix/ovix-dialog.so" || {
    echo "ovix did not open its dialog from the package's module:"
    cat "$out/dialog-open.log"
    exit 1
  }
}
check_ovix-inspect() {
  run inspect.log ovix-inspect "$movie"  # status 0: a valid object movie
  run inspect-version.log ovix-inspect --version
  grep -q "$version" "$out/inspect-version.log" || { echo "ovix-inspect is not $version"; exit 1; }
}
check_ovix-web() {
  run web.log ovix-web "$movie" "$out/site"
  [ -s "$out/site/index.html" ] || { echo "ovix-web wrote no page"; exit 1; }
  # The export's folder holds a folder of frames per width; the widest holds
  # every view's frame at the movie's own size.
  local full frames
  full=$(find "$out"/site/ovix-*/ -mindepth 1 -maxdepth 1 -type d | sort -V | tail -n 1)
  frames=$(find "$full" -name '*.jpg' -type f | wc -l)
  [ "$frames" -eq "$views" ] || { echo "ovix-web wrote $frames frames in $full, not $views"; exit 1; }
}

for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  echo "-- $name"
  if [ "$(type -t "check_$name")" != function ]; then
    echo "scripts/package.sh has no check for $name"
    exit 1
  fi
  "check_$name"
  # Every program comes with its manual page.
  page=$root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || { echo "no manual page for $name"; exit 1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
done

echo "== cmake --install gives the package's files"
# Configured for /usr, as the package is: GNUInstallDirs then names the
# library folder, where the modules go, as Debian does.
installed=$out/cmake-usr
cmake -S . -B "$installed" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
cmake --build "$installed" -j "$(nproc)"
destdir=$out/destdir
DESTDIR="$PWD/$destdir" cmake --install "$installed" >/dev/null
# What the Debian tools add (the copyright and changelog in /usr/share/doc,
# the lintian overrides) and how they store the manual pages (gzipped) are
# their own; the rest must be the same.
list() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }
list "$root" | grep -v -e '^usr/share/doc/ovix/' -e '^usr/share/lintian/overrides/ovix$' |
  sed 's|^\(usr/share/man/.*\)\.gz$|\1|' >"$out/package.files"
list "$destdir" >"$out/install.files"
if ! diff -u "$out/package.files" "$out/install.files"; then
  echo "cmake --install and the package install different files"
  exit 1
fi
sed 's|^|  /|' "$out/install.files"
echo "Package: $deb"
