#!/usr/bin/env bash
# Puts Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) into
# <deps-dir>/webview2/ for the Windows edition's web-view host:
#
#   scripts/webview2_sdk.sh <deps-dir>
#
# <deps-dir>/webview2/include/  WebView2.h, WebView2EnvironmentOptions.h, EventToken.h
# <deps-dir>/webview2/x64/      WebView2Loader.dll, shipped beside the executable
# <deps-dir>/webview2/LICENSE.txt, NOTICE.txt  the terms the loader ships under
# <deps-dir>/webview2/stamp     written last, names the package version
#
# The package comes through the machine's .NET SDK (`dotnet restore` of a
# project that only downloads it); nothing else of .NET is used.
set -euo pipefail

package=Microsoft.Web.WebView2
version=1.0.4314.35

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <deps-dir>" >&2
  exit 2
fi

mkdir -p "$1"
deps=$(cd "$1" && pwd)
sdk=$deps/webview2
stamp=$sdk/stamp
want_stamp="$package $version"

products=(include/WebView2.h include/WebView2EnvironmentOptions.h include/EventToken.h
  x64/WebView2Loader.dll LICENSE.txt NOTICE.txt)
is_cached() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ] || return 1
  local file
  for file in "${products[@]}"; do
    [ -f "$sdk/$file" ] || return 1
  done
}

if is_cached; then
  echo "webview2_sdk: $package $version: cached"
  exit 0
fi

if ! command -v dotnet >/dev/null; then
  echo "webview2_sdk: dotnet is not on PATH: the WebView2 SDK is fetched with the .NET SDK's NuGet client, so install the .NET SDK first" >&2
  exit 1
fi

exec 9>"$deps/.webview2.lock"
if ! flock -n 9; then
  echo "webview2_sdk: waiting for another run on $deps"
  flock 9
  if is_cached; then
    echo "webview2_sdk: $package $version: cached"
    exit 0
  fi
fi

rm -rf "$sdk"
work=$deps/src/webview2
rm -rf "$work"
mkdir -p "$work"

# PackageDownload fetches the package without referencing it from any build;
# the exact-version range keeps NuGet from picking a newer one.
cat >"$work/fetch.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net10.0</TargetFramework>
    <RestorePackagesPath>$work/packages</RestorePackagesPath>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="$package" Version="[$version]" />
  </ItemGroup>
</Project>
EOF

log=$work/restore.log
# The telemetry notice and first-run banner would otherwise land in the log
# of every fresh machine; they say nothing about the download.
if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  dotnet restore "$work/fetch.csproj" >"$log" 2>&1 </dev/null; then
  reason=$(grep -m1 -E 'error [A-Z]+[0-9]+' "$log" | sed 's/^[[:space:]]*//' || true)
  echo "webview2_sdk: dotnet restore could not fetch $package $version${reason:+: $reason} (full output in $log)" >&2
  exit 1
fi

# NuGet lays packages out under lower-case ids and versions.
package_dir=$work/packages/${package,,}/$version
native=$package_dir/build/native
for file in build/native/include/WebView2.h build/native/include/WebView2EnvironmentOptions.h \
  build/native/x64/WebView2Loader.dll LICENSE.txt NOTICE.txt; do
  if [ ! -f "$package_dir/$file" ]; then
    echo "webview2_sdk: $package $version was restored but has no $file (looked in $package_dir)" >&2
    exit 1
  fi
done

mkdir -p "$sdk/include" "$sdk/x64"
install -m 644 "$native/include/WebView2.h" "$native/include/WebView2EnvironmentOptions.h" "$sdk/include/"
# WebView2.h includes "EventToken.h"; mingw-w64 ships that header as eventtoken.h.
printf '#include <eventtoken.h>\n' >"$sdk/include/EventToken.h"
install -m 644 "$native/x64/WebView2Loader.dll" "$sdk/x64/"
install -m 644 "$package_dir/LICENSE.txt" "$package_dir/NOTICE.txt" "$sdk/"
echo "$want_stamp" >"$stamp"
echo "webview2_sdk: $package $version ready in $sdk"
