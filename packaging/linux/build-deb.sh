#!/usr/bin/env bash
# build-deb.sh <nimbo-launcher executable> <version> <output folder>
# Makes <output>/nimbo-launcher_<version>_amd64.deb from a built launcher: the
# program stripped (its debug information kept beside the package as
# nimbo-launcher_<version>_amd64.debug), its desktop entry, hicolor icons from
# 16 to 512 pixels, the AppStream metadata, and the libraries it links as
# dependencies, as dpkg-shlibdeps finds them in the executable. Wine, which
# runs the game, is recommended rather than required: the launcher starts
# without it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
executable=$1
version=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
maintainer="nimborp <support@nimborp.com>"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
umask 022
install -d "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/applications" \
    "$stage/usr/share/metainfo" "$stage/usr/share/doc/nimbo-launcher"

debug=$out/nimbo-launcher_${version}_amd64.debug
objcopy --only-keep-debug "$executable" "$debug"
objcopy --strip-unneeded --remove-section=.comment --remove-section=.note \
    --add-gnu-debuglink="$debug" "$executable" "$stage/usr/bin/nimbo-launcher"
chmod 0755 "$stage/usr/bin/nimbo-launcher"

# The shipped PNGs up to 256 pixels; 128 and 512 drawn from the same emblem
# as they are (ui/assets/src/make-art.sh).
for size in 16 24 32 48 64 128 256 512; do
    folder=$stage/usr/share/icons/hicolor/${size}x${size}/apps
    install -d "$folder"
    shipped=$root/ui/assets/app-icon/icon-$size.png
    if [ -f "$shipped" ]; then
        install -m 0644 "$shipped" "$folder/nimbo-launcher.png"
    else
        rsvg-convert -w "$size" -h "$size" "$root/ui/assets/src/svg/emblem.svg" -o "$work/icon.png"
        convert "$work/icon.png" -strip "PNG32:$folder/nimbo-launcher.png"
        chmod 0644 "$folder/nimbo-launcher.png"
    fi
done

install -m 0644 "$here/com.nimborp.launcher.desktop" "$stage/usr/share/applications/"
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%F)
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$here/com.nimborp.launcher.metainfo.xml" \
    >"$stage/usr/share/metainfo/com.nimborp.launcher.metainfo.xml"
chmod 0644 "$stage/usr/share/metainfo/com.nimborp.launcher.metainfo.xml"
install -m 0644 "$here/copyright" "$stage/usr/share/doc/nimbo-launcher/copyright"
install -d "$stage/usr/share/man/man1"
gzip -9n <"$here/nimbo-launcher.1" >"$stage/usr/share/man/man1/nimbo-launcher.1.gz"
chmod 0644 "$stage/usr/share/man/man1/nimbo-launcher.1.gz"
{
    echo "nimbo-launcher ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- $maintainer  $(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
} | gzip -9n >"$stage/usr/share/doc/nimbo-launcher/changelog.gz"
chmod 0644 "$stage/usr/share/doc/nimbo-launcher/changelog.gz"

# dpkg-shlibdeps reads the package's name from a source tree's control file.
install -d "$work/src/debian"
printf 'Source: nimbo-launcher\n\nPackage: nimbo-launcher\nArchitecture: amd64\n' \
    >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$stage/usr/bin/nimbo-launcher" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
    echo "build-deb.sh: dpkg-shlibdeps found no dependencies in $executable" >&2
    exit 1
fi

# The files' own sizes, not the blocks this file system gives them: the same on
# every machine that builds the package.
installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: nimbo-launcher
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: wine
Section: misc
Priority: optional
Homepage: https://nimborp.com
Description: launcher of the Nimbo RP role-play server for GTA V
 Installs and updates the multiplayer client, starts the game on the Nimbo RP
 server with one button, shows the online count and the news, keeps itself
 up to date from a signed manifest and shows the player's status in Discord.
 The game runs through Wine.
CONTROL

package=$out/nimbo-launcher_${version}_amd64.deb
dpkg-deb --build --root-owner-group -Zxz "$stage" "$package" >/dev/null
echo "$package"
