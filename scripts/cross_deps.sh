#!/usr/bin/env bash
# Cross-builds the static Windows libraries the Windows edition links, with
# Debian's mingw-w64 POSIX-thread toolchain, from Debian's own source packages
# (`apt-get source`), so nothing comes from anywhere but Debian's registry.
#
#   scripts/cross_deps.sh <deps-dir>
#
# <deps-dir>/src/<lib>/      downloaded source package, its unpacked tree, its build folder
# <deps-dir>/prefix/         include/, lib/*.a, lib/pkgconfig/, lib/cmake/
# <deps-dir>/system-include/ symlinks to Debian's header-only Boost and nlohmann/json
# <deps-dir>/logs/<lib>.log  each library's build output
# <deps-dir>/stamps/<lib>    written only once the library is installed
#
# A library whose stamp matches its recipe is not built again; any other is
# rebuilt from a fresh unpack, so an interrupted run is safe to repeat.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <deps-dir>" >&2
  exit 2
fi

host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
ar=$host-ar
ranlib=$host-ranlib
windres=$host-windres
cflags=-O2
jobs=$(nproc)

missing=()
for tool in "$cc" "$cxx" "$ar" "$ranlib" "$windres" cmake make autoreconf libtoolize \
  apt-get dpkg-source flock sha256sum; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "cross_deps: missing ${missing[*]}; run \`make bootstrap\`" >&2
  exit 1
fi
for dir in /usr/include/boost /usr/include/nlohmann /usr/src/googletest \
  /usr/$host/include/zlib.h; do
  if [ ! -e "$dir" ]; then
    echo "cross_deps: $dir is missing; run \`make bootstrap\`" >&2
    exit 1
  fi
done

mkdir -p "$1"
deps=$(cd "$1" && pwd)
src=$deps/src
prefix=$deps/prefix
logs=$deps/logs
stamps=$deps/stamps
toolchain=$deps/toolchain.cmake
mkdir -p "$src" "$prefix/include" "$prefix/lib/pkgconfig" "$logs" "$stamps" "$deps/system-include"

# Two runs on one folder (say, two make targets) would unpack over each other.
exec 9>"$deps/.lock"
if ! flock -n 9; then
  echo "cross_deps: waiting for another run on $deps"
  flock 9
fi

# Only the cross-built libraries' pkg-config files may answer, never the host's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig
export PKG_CONFIG_PATH=
export PKG_CONFIG_SYSROOT_DIR=
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LIBS CC CXX AR RANLIB

# mingw-w64's own binutils are named outright, so no archive depends on CMake
# guessing them from the compiler's name.
cat >"$toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $(command -v "$cc"))
set(CMAKE_CXX_COMPILER $(command -v "$cxx"))
set(CMAKE_RC_COMPILER $(command -v "$windres"))
set(CMAKE_AR $(command -v "$ar") CACHE FILEPATH "")
set(CMAKE_RANLIB $(command -v "$ranlib") CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH "$prefix" /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if cmp -s "$toolchain.new" "$toolchain"; then rm "$toolchain.new"; else mv "$toolchain.new" "$toolchain"; fi

cmake_generator=()
command -v ninja >/dev/null && cmake_generator=(-G Ninja)

autotools_args=(--host="$host" --prefix="$prefix" --disable-shared --enable-static
  CC="$cc" AR="$ar" RANLIB="$ranlib" CFLAGS="$cflags")

# --- helpers, run inside a library's logged subshell ---------------------

# Unpacks Debian's source package <pkg> into a fresh src/<lib>/ and sets
# $srcdir to the tree and $version to the Debian version apt chose.
fetch_source() {
  local pkg=$1
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source --only-source "$pkg")
  local dirs=("$work/$pkg"-*/)
  if [ ${#dirs[@]} -ne 1 ] || [ ! -d "${dirs[0]}" ]; then
    echo "expected one unpacked $pkg-*/ in $work, found: ${dirs[*]}" >&2
    return 1
  fi
  srcdir=${dirs[0]%/}
  version=$(sed -n 's/^Version: //p' "$work/$pkg"_*.dsc)
}

cmake_configure() {
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  cmake -S "$source" -B "$build" "${cmake_generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
}

# Only static archives exist here, so what a consumer must define to link
# them (instead of importing from a DLL) belongs in the public Cflags.
add_cflag() {
  local pc=$1 flag=$2
  grep -q '^Cflags:' "$pc" || { echo "$pc has no Cflags line" >&2; return 1; }
  grep -q "^Cflags:.* $flag\( \|\$\)" "$pc" || sed -i "s|^Cflags:.*|& $flag|" "$pc"
}

# libtool archives would point a consumer's libtool at this build's paths.
drop_libtool_archives() {
  rm -f "$prefix"/lib/*.la
}

# --- one function per library; its text is part of the library's stamp ---

build_libsodium() {
  fetch_source libsodium
  cd "$srcdir"
  # The source is a git snapshot without configure. Its autogen.sh would also
  # download config.guess/config.sub; autoreconf uses the installed ones.
  autoreconf -fi
  ./configure "${autotools_args[@]}" --disable-pie
  make -j"$jobs"
  make install
  drop_libtool_archives
  add_cflag "$prefix/lib/pkgconfig/libsodium.pc" -DSODIUM_STATIC
}
products_libsodium=(lib/libsodium.a include/sodium.h lib/pkgconfig/libsodium.pc)

build_bzip2() {
  fetch_source bzip2
  cd "$srcdir"
  # The upstream Makefile also builds and tests the bzip2 program, which
  # cannot run here; the library is these seven files.
  local objects=()
  for name in blocksort huffman crctable randtable compress decompress bzlib; do
    "$cc" $cflags -Wall -D_FILE_OFFSET_BITS=64 -c "$name.c" -o "$name.o"
    objects+=("$name.o")
  done
  rm -f libbz2.a
  "$ar" cq libbz2.a "${objects[@]}"
  "$ranlib" libbz2.a
  install -m 644 bzlib.h "$prefix/include/bzlib.h"
  install -m 644 libbz2.a "$prefix/lib/libbz2.a"
  cat >"$prefix/lib/pkgconfig/bzip2.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: bzip2
Description: Burrows-Wheeler block-sorting compression library
Version: ${version%%-*}
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir}
EOF
}
products_bzip2=(lib/libbz2.a include/bzlib.h lib/pkgconfig/bzip2.pc)

build_libdeflate() {
  fetch_source libdeflate
  cd "$srcdir"
  # Its Makefile names the static library of a MinGW build libdeflatestatic.lib
  # and would also build the DLL and the programs; only the library is made.
  make -j"$jobs" CC="$cc" AR="$ar" CFLAGS="$cflags" libdeflatestatic.lib
  install -m 644 libdeflate.h "$prefix/include/libdeflate.h"
  install -m 644 libdeflatestatic.lib "$prefix/lib/libdeflate.a"
  "$ranlib" "$prefix/lib/libdeflate.a"
  cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${version%%-*}
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
}
products_libdeflate=(lib/libdeflate.a include/libdeflate.h lib/pkgconfig/libdeflate.pc)

build_xz() {
  fetch_source xz-utils
  cd "$srcdir"
  ./configure "${autotools_args[@]}" --disable-xz --disable-xzdec --disable-lzmadec \
    --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls
  make -j"$jobs"
  make install
  drop_libtool_archives
  add_cflag "$prefix/lib/pkgconfig/liblzma.pc" -DLZMA_API_STATIC
}
products_xz=(lib/liblzma.a include/lzma.h lib/pkgconfig/liblzma.pc)

build_zstd() {
  fetch_source libzstd
  cmake_configure "$srcdir/build/cmake" "$work/build" \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF
  cmake --build "$work/build" -j"$jobs"
  cmake --install "$work/build"
}
products_zstd=(lib/libzstd.a include/zstd.h include/zstd_errors.h include/zdict.h
  lib/pkgconfig/libzstd.pc lib/cmake/zstd/zstdConfig.cmake)

build_brotli() {
  fetch_source brotli
  cmake_configure "$srcdir" "$work/build" -DBROTLI_DISABLE_TESTS=ON
  # Brotli 1.0.9 always adds DLL targets and a command-line program; only the
  # static archives are built, and installed under the names its .pc files use.
  cmake --build "$work/build" -j"$jobs" \
    --target brotlicommon-static brotlidec-static brotlienc-static
  mkdir -p "$prefix/include/brotli"
  install -m 644 "$srcdir"/c/include/brotli/*.h "$prefix/include/brotli/"
  for part in common dec enc; do
    install -m 644 "$work/build/libbrotli$part-static.a" "$prefix/lib/libbrotli$part.a"
    install -m 644 "$work/build/libbrotli$part.pc" "$prefix/lib/pkgconfig/libbrotli$part.pc"
  done
}
products_brotli=(lib/libbrotlicommon.a lib/libbrotlidec.a lib/libbrotlienc.a
  include/brotli/decode.h include/brotli/encode.h
  lib/pkgconfig/libbrotlicommon.pc lib/pkgconfig/libbrotlidec.pc lib/pkgconfig/libbrotlienc.pc)

build_curl() {
  fetch_source curl
  # Debian's source tree ends with its GnuTLS and NSS flavour patches applied;
  # they rename the library only in the autotools files, which CMake never reads.
  # No CA bundle or CA path: their auto-detection would bake in this Linux
  # machine's /etc/ssl paths, and Schannel uses the Windows certificate store.
  cmake_configure "$srcdir" "$work/build" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_UNICODE=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON
  grep -q '^ZLIB_LIBRARY_RELEASE:FILEPATH=.*/libz\.a$' "$work/build/CMakeCache.txt" ||
    { echo "curl's configuration did not pick the static zlib" >&2; return 1; }
  cmake --build "$work/build" -j"$jobs"
  cmake --install "$work/build"
  add_cflag "$prefix/lib/pkgconfig/libcurl.pc" -DCURL_STATICLIB
  # curl 7.88 copies the libraries the compiler driver links by itself
  # (mingw32, gcc, moldname, ...) into libcurl.pc, twice; a consumer's driver
  # adds them anyway, in the order they need, so they are dropped.
  local implicit
  implicit=$(sed -n 's/^set(CMAKE_C_IMPLICIT_LINK_LIBRARIES "\(.*\)")$/\1/p' \
    "$work"/build/CMakeFiles/*/CMakeCCompiler.cmake)
  [ -n "$implicit" ] || { echo "no implicit link libraries found in curl's build" >&2; return 1; }
  awk -v implicit="$implicit" '
    BEGIN { n = split(implicit, names, ";"); for (i = 1; i <= n; i++) drop["-l" names[i]] = 1 }
    /^Libs(\.private)?:/ {
      line = $1; delete seen
      for (i = 2; i <= NF; i++) if (!($i in drop) && !($i in seen)) { seen[$i] = 1; line = line " " $i }
      print line; next
    }
    { print }' "$prefix/lib/pkgconfig/libcurl.pc" >"$prefix/lib/pkgconfig/libcurl.pc.new"
  mv "$prefix/lib/pkgconfig/libcurl.pc.new" "$prefix/lib/pkgconfig/libcurl.pc"
  # The imported CURL::libcurl names ZLIB::ZLIB, which the consumer's own
  # FindZLIB resolves; left alone it prefers zlib's DLL import library.
  local config=$prefix/lib/cmake/CURL/CURLConfig.cmake
  {
    echo '# libcurl here is static and linked against the static zlib.'
    echo 'if(NOT DEFINED ZLIB_USE_STATIC_LIBS)'
    echo '  set(ZLIB_USE_STATIC_LIBS ON)'
    echo 'endif()'
    cat "$config"
  } >"$config.new"
  mv "$config.new" "$config"
}
products_curl=(lib/libcurl.a include/curl/curl.h lib/pkgconfig/libcurl.pc
  lib/cmake/CURL/CURLConfig.cmake lib/cmake/CURL/CURLTargets.cmake)

build_googletest() {
  rm -rf "$work"
  mkdir -p "$work"
  version=$(dpkg-query -W -f='${Version}' googletest)
  # On MinGW, GoogleTest uses Win32 threads and mutexes whatever
  # gtest_disable_pthreads says. C++23, like the tests that link it.
  cmake_configure /usr/src/googletest "$work/build" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF -DCMAKE_CXX_STANDARD=23
  cmake --build "$work/build" -j"$jobs"
  cmake --install "$work/build"
}
products_googletest=(lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a
  lib/cmake/GTest/GTestConfig.cmake include/gtest/gtest.h include/gmock/gmock.h)

# --- driver -----------------------------------------------------------------

libraries=(libsodium bzip2 libdeflate xz zstd brotli curl googletest)

# What makes a build: the library's recipe, the shared settings, the toolchain.
recipe_of() {
  {
    declare -f "build_$1" fetch_source cmake_configure add_cflag drop_libtool_archives
    printf '%s\n' "$cflags" "${autotools_args[@]}"
    cat "$toolchain"
  } | sha256sum | cut -d' ' -f1
}

is_cached() {
  local lib=$1 stamp=$stamps/$1
  [ -f "$stamp" ] && [ "$(sed -n 's/^recipe //p' "$stamp")" = "$(recipe_of "$lib")" ] || return 1
  local -n products="products_$lib"
  local file
  for file in "${products[@]}"; do
    [ -e "$prefix/$file" ] || return 1
  done
}

# Builds one library into the prefix, its output in its log; the stamp is
# written last, so an interrupted build is started afresh next time.
build_library() {
  local lib=$1 log=$logs/$1.log start status
  start=$(date +%s)
  rm -f "$stamps/$lib"
  # set -e is ignored inside a subshell whose status an `if` tests, so the
  # status is collected with -e off here and on again inside.
  set +e
  (
    set -euxo pipefail
    work=$src/$lib
    "build_$lib"
    echo "version $version" >"$stamps/$lib.new"
  ) >"$log" 2>&1 </dev/null
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    {
      echo "$lib: FAILED (exit $status); last lines of $log:"
      tail -n 40 "$log"
      if grep -q "deb-src' URIs\|Unable to find a source package" "$log"; then
        echo "cross_deps: apt has no Debian source lists; run \`make bootstrap\`" \
          "(it adds the deb-src entry and runs apt-get update)"
      fi
    } >&2
    rm -f "$stamps/$lib.new"
    return 1
  fi
  echo "recipe $(recipe_of "$lib")" >>"$stamps/$lib.new"
  mv "$stamps/$lib.new" "$stamps/$lib"
  echo "$lib $(sed -n 's/^version //p' "$stamps/$lib"): built in $(($(date +%s) - start)) s"
}

# The libraries do not depend on each other, and most of their time goes to
# single-threaded configure checks: they build side by side.
total_start=$(date +%s)
pids=()
for lib in "${libraries[@]}"; do
  if is_cached "$lib"; then
    echo "$lib $(sed -n 's/^version //p' "$stamps/$lib"): cached"
    continue
  fi
  build_library "$lib" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if ((failed)); then
  exit 1
fi

ln -sfn /usr/include/boost "$deps/system-include/boost"
ln -sfn /usr/include/nlohmann "$deps/system-include/nlohmann"

leftovers=$(find "$prefix" \( -name '*.dll' -o -name '*.dll.a' -o -name '*.la' \) -print)
if [ -n "$leftovers" ]; then
  echo "cross_deps: the prefix should hold static libraries only, but has:" >&2
  echo "$leftovers" >&2
  exit 1
fi
echo "cross_deps: $prefix ready in $(($(date +%s) - total_start)) s"
