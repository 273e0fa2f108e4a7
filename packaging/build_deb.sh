#!/usr/bin/env bash
# Builds build-deb/vorn-shredder_<version>_amd64.deb from a build folder with Debian's own
# tools: the install rules stage the files, dpkg-shlibdeps finds the libraries they need,
# dpkg-gencontrol writes the control file and dpkg-deb packs it, then lintian checks it
# (an error fails the build). Prints the package's path on standard output.
# Usage: packaging/build_deb.sh BUILD_DIR OUTPUT_DIR  (from the top of the source tree)
set -euo pipefail
build_dir=$(realpath "$1")
out_dir=$(realpath -m "$2")
cd "$(dirname "$0")/.."

version=$(sed -n 's/.*kProductVersion = "\([^"]*\)".*/\1/p' src/app/program_constants.hpp)
changelog_version=$(dpkg-parsechangelog -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
  echo "build_deb: the program is version '$version' but debian/changelog's newest entry is" \
       "'$changelog_version'; add a changelog entry (dch -v $version)" >&2
  exit 1
fi
package=vorn-shredder
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
root="$out_dir/root"
doc="$root/usr/share/doc/$package"

rm -rf "$root" "$out_dir/substvars" "$out_dir/${package}_"*.deb
mkdir -p "$root/DEBIAN"
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr --strip >/dev/null
# As dh_strip does: the compiler's .comment and .note say nothing to a user.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/$package"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/lib/$package/vorn_gui.so"
# A native package: its changelog is changelog.gz; -n keeps the bytes the same run to run.
install -d -m 0755 "$doc"
install -m 0644 debian/copyright "$doc/copyright"
gzip -9 -n -c debian/changelog > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +

# The program's own libraries are dependencies; the window module's are recommended only:
# without GTK and WebKit the module does not open and the console is served to a browser.
echo "misc:Depends=" > "$out_dir/substvars"
dpkg-shlibdeps -T"$out_dir/substvars" -e"$root/usr/bin/$package" \
  -dRecommends -e"$root/usr/lib/$package/vorn_gui.so"
dpkg-gencontrol -p"$package" -v"$version" -T"$out_dir/substvars" -P"$root" -f"$out_dir/files"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"

# The files' times are clamped to the changelog's: the same sources give the same package.
export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
deb="$out_dir/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
rm -f "$out_dir/files"
# Errors fail the build; warnings and the rest are shown.
lintian --fail-on error --display-info "$deb" >&2
echo "$deb"
