#!/usr/bin/env bash
# Installs everything the project needs to build, run and test, from Debian's
# registry and from npm. Installs only what is missing; safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev
  libboost-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsodium-dev libyaml-cpp-dev
  zlib1g-dev libdeflate-dev libbz2-dev liblzma-dev libzstd-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick chromium iproute2
  zip unzip p7zip-full libarchive-tools minisign osslsigncode diffoscope-minimal python3 openssl
  python3-fonttools python3-brotli fonts-noto-color-emoji
  zstd clang-format-16 clang-tidy-16 black
  afl++
  dbus-x11 at-spi2-core python3-gi
  librsvg2-bin pngquant fonts-bebas-neue
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool
  nsis lintian desktop-file-utils appstream
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The Windows edition's libraries are built from Debian's own source packages,
# which apt fetches only with a deb-src entry for Debian's registry.
src_list=/etc/apt/sources.list.d/nimbo-debian-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  echo "bootstrap: adding Debian's source packages to apt ($src_list)"
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine image brings its own Node.js with npm; Debian's only when there is none.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})) || ((need_update)); then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [ -f "$root/ui/package-lock.json" ]; then
  stamp="$root/ui/node_modules/.lock-stamp"
  if ! cmp -s "$root/ui/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$root/ui" && npm ci --no-audit --no-fund)
    cp "$root/ui/package-lock.json" "$stamp"
  fi
fi

# The Windows edition's WebView2 SDK comes through NuGet, which only the .NET
# SDK brings; the machine image has one and apt has none to offer. The Linux
# edition needs none of it, so its absence is reported, not fatal here:
# scripts/webview2_sdk.sh is what stops the Windows build without it.
if ! command -v dotnet >/dev/null; then
  echo "bootstrap: dotnet is not on PATH; the Windows edition (make build-windows) needs the .NET SDK to fetch the WebView2 SDK" >&2
fi
