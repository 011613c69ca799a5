# The Windows edition's build settings: Windows 10 APIs, wide-character calls,
# one self-contained executable per program (no mingw DLLs beside it), and the
# header-only libraries from a private include folder, so the host's
# /usr/include never reaches the cross compiler.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
    WIN32_LEAN_AND_MEAN SODIUM_STATIC LZMA_API_STATIC)
# Asio's awaitable.hpp uses std::exchange without including <utility>.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include utility>")
# No link time in the PE header: two links of the same objects are the same file.
add_link_options(-static -Wl,--no-insert-timestamp)
# Boost's error texts in UTF-8 like every other text, not the ANSI code page.
add_compile_definitions(BOOST_SYSTEM_USE_UTF8)

# pkg-config reads only the cross-built libraries' files, never the host's.
# Set here, not in the toolchain file: CMake's compiler checks read that file
# again for their own scratch projects, in this same process.
set(ENV{PKG_CONFIG_LIBDIR} "${NIMBO_WINDOWS_DEPS}/prefix/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

set(nimbo_system_include "${NIMBO_WINDOWS_DEPS}/system-include")
if(NOT EXISTS "${nimbo_system_include}/boost/version.hpp")
    message(FATAL_ERROR "No Windows libraries in ${NIMBO_WINDOWS_DEPS}: run "
        "scripts/cross_deps.sh ${NIMBO_WINDOWS_DEPS} (make build-windows does)")
endif()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE "${nimbo_system_include}")
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${nimbo_system_include}")

# The WebView2 SDK and what makes an executable a Windows desktop application.
include("${CMAKE_CURRENT_LIST_DIR}/windows_app.cmake")
