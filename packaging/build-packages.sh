#!/usr/bin/env bash
# Builds what players install from into build/packages/: the Debian package
# and the Windows installer, each from an optimised build of its own with
# debug information (build/package-linux, build/package-windows); the
# programs inside are stripped and their debug information kept beside the
# packages (*.debug). What the installer was made from goes to
# build/packages/installer/, where a release signs the launcher and makes the
# installer again. Each package's effective build settings lie beside it
# (nimbo-launcher_<version>_amd64.settings.json,
# nimbo-launcher-setup.settings.json), which the release tool reads to refuse
# a demo build. NIMBO_PACKAGE_WORK names another folder than build/ for all
# of this (the release tool builds twice, in two folders).
#
# Two runs on one commit make the same bytes: every date in the packages is
# SOURCE_DATE_EPOCH, the commit's time unless it is set.
#
# The builds take the demo settings of the `demo` and `windows` presets.
# NIMBO_PACKAGE_CMAKE_ARGS adds cache arguments to both, which is how a
# release gives its real settings, e.g.
#   NIMBO_PACKAGE_CMAKE_ARGS="-DNIMBO_DEMO_SERVICE=OFF
#     -DNIMBO_SERVICE_ORIGIN=https://launcher.nimborp.com
#     -DNIMBO_CLIENT_ARCHIVE_URL=https://dl.nimborp.com/20260530.zip
#     -DNIMBO_DEFAULT_SERVER_HOST=play.nimborp.com
#     -DNIMBO_CLIENT_ARCHIVE_SHA256=<sha256> -DNIMBO_UPDATER_PUBKEY=<base64 key>"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
read -r -a extra <<<"${NIMBO_PACKAGE_CMAKE_ARGS:-}"
jobs=$(nproc)
work=${NIMBO_PACKAGE_WORK:-$root/build}
out=$work/packages
mkdir -p "$out"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(nimbo-launcher VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

cmake --preset demo -B "$work/package-linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUNDLE_TYPE=deb "${extra[@]}"
cmake --build "$work/package-linux" --target nimbo-launcher -j "$jobs"
bash packaging/linux/build-deb.sh "$work/package-linux/nimbo-launcher" "$version" "$out" >/dev/null
cp "$work/package-linux/generated/settings.json" "$out/nimbo-launcher_${version}_amd64.settings.json"

bash scripts/cross_deps.sh build/windows/deps
bash scripts/webview2_sdk.sh build/windows/deps
cmake --preset windows -B "$work/package-windows" -DNIMBO_WINDOWS_DEPS="$root/build/windows/deps" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBO_BUILD_TESTS=OFF "${extra[@]}"
cmake --build "$work/package-windows" --target nimbo-launcher-setup -j "$jobs"
cp "$work/package-windows/packages/nimbo-launcher-setup.exe" \
    "$work/package-windows/packages/nimbo-launcher.exe.debug" "$out/"
cp "$work/package-windows/generated/settings.json" "$out/nimbo-launcher-setup.settings.json"
rm -rf "$out/installer"
cp -r "$work/package-windows/packages/installer" "$out/installer"

echo "Packages in $out:"
for file in "$out/nimbo-launcher_${version}_amd64.deb" "$out/nimbo-launcher-setup.exe"; do
    printf '  %-40s %s bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
done
