#!/usr/bin/env bash
# Builds what players install from into build/packages/: the Debian package
# and the Windows installer, each from an optimised build of its own with
# debug information (build/package-linux, build/package-windows); the
# programs inside are stripped and their debug information kept beside the
# packages (*.debug).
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
out=$root/build/packages
mkdir -p "$out"
version=$(sed -n 's/^project(nimbo-launcher VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

cmake --preset demo -B build/package-linux -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUNDLE_TYPE=deb "${extra[@]}"
cmake --build build/package-linux --target nimbo-launcher -j "$jobs"
bash packaging/linux/build-deb.sh build/package-linux/nimbo-launcher "$version" "$out" >/dev/null

bash scripts/cross_deps.sh build/windows/deps
bash scripts/webview2_sdk.sh build/windows/deps
cmake --preset windows -B build/package-windows -DNIMBO_WINDOWS_DEPS="$root/build/windows/deps" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBO_BUILD_TESTS=OFF "${extra[@]}"
cmake --build build/package-windows --target nimbo-launcher-setup -j "$jobs"
cp build/package-windows/packages/nimbo-launcher-setup.exe \
    build/package-windows/packages/nimbo-launcher.exe.debug "$out/"

echo "Packages in build/packages:"
for file in "$out/nimbo-launcher_${version}_amd64.deb" "$out/nimbo-launcher-setup.exe"; do
    printf '  %-40s %s bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
done
