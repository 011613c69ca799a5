# One static library per folder of src/. Their links follow the include table
# of the layers (checked by scripts/check_includes.py), so a wrong include
# also fails to link. The platform half and the web engine are this target
# system's.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(NIMBO_PLATFORM_HALF windows)
    set(NIMBO_ENGINE webview2)
else()
    set(NIMBO_PLATFORM_HALF linux)
    set(NIMBO_ENGINE gtk)
endif()

# Our own sources build without warnings; generated ones only warn.
function(nimbo_strict target)
    target_compile_options(${target} PRIVATE -Werror)
endfunction()

# nimbo_layer(<name> <folder> LINKS <targets...>)
function(nimbo_layer name folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS;SOURCES")
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
    add_library(nimbo_${name} STATIC ${sources} ${arg_SOURCES})
    target_include_directories(nimbo_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(nimbo_${name} PUBLIC ${arg_LINKS})
    nimbo_strict(nimbo_${name})
endfunction()

nimbo_layer(base base LINKS nlohmann_json::nlohmann_json PkgConfig::SODIUM Threads::Threads)

set_source_files_properties("${NIMBO_GENERATED_DIR}/config_values.cpp" PROPERTIES
    COMPILE_OPTIONS "-Wno-error")
nimbo_layer(config config LINKS nimbo_base SOURCES "${NIMBO_GENERATED_DIR}/config_values.cpp")

file(GLOB nimbo_platform_half CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/platform/${NIMBO_PLATFORM_HALF}/*.cpp")
nimbo_layer(platform platform LINKS nimbo_base SOURCES ${nimbo_platform_half})
if(NIMBO_PLATFORM_HALF STREQUAL "linux")
    # The Linux half's error box is a GTK dialog.
    pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
    target_link_libraries(nimbo_platform PRIVATE PkgConfig::GTK)
endif()

# The kind of package this build goes into, which the updater names to the
# update server: the Windows edition ships as an NSIS installer; a Linux build
# is "unknown" unless the package build says "deb".
if(NIMBO_PLATFORM_HALF STREQUAL "windows")
    set(nimbo_default_bundle_type nsis)
else()
    set(nimbo_default_bundle_type unknown)
endif()
set(NIMBO_BUNDLE_TYPE "${nimbo_default_bundle_type}" CACHE STRING
    "Installer kind this build is packaged as (nsis, msi, deb, rpm, appimage, app, unknown)")
if(NOT NIMBO_BUNDLE_TYPE MATCHES "^(nsis|msi|deb|rpm|appimage|app|unknown)$")
    message(FATAL_ERROR "NIMBO_BUNDLE_TYPE must be one of nsis, msi, deb, rpm, appimage, app, "
        "unknown; it is \"${NIMBO_BUNDLE_TYPE}\"")
endif()
file(CONFIGURE OUTPUT "${NIMBO_GENERATED_DIR}/platform/bundle_type.hpp" CONTENT
"#pragma once
// Generated from the build's NIMBO_BUNDLE_TYPE.
#include <string_view>

namespace nimbo::platform {
inline constexpr std::string_view bundle_type = \"${NIMBO_BUNDLE_TYPE}\";
}  // namespace nimbo::platform
")
target_include_directories(nimbo_platform PRIVATE "${NIMBO_GENERATED_DIR}")

nimbo_layer(archive archive LINKS nimbo_base ZLIB::ZLIB PkgConfig::DEFLATE BZip2::BZip2 PkgConfig::LZMA
    PkgConfig::ZSTD)
nimbo_layer(http http LINKS nimbo_base CURL::libcurl)
# Plain http is for the local demo service alone, which speaks it; every
# other build's requests and redirects are https.
if(NIMBO_DEMO_SERVICE)
    set(nimbo_plain_http true)
else()
    set(nimbo_plain_http false)
endif()
file(CONFIGURE OUTPUT "${NIMBO_GENERATED_DIR}/http/plain_http.hpp" CONTENT
"#pragma once
// Generated from the build's NIMBO_DEMO_SERVICE.

namespace nimbo::http {
inline constexpr bool plain_http_allowed = ${nimbo_plain_http};
}  // namespace nimbo::http
")
target_include_directories(nimbo_http PRIVATE "${NIMBO_GENERATED_DIR}")
nimbo_layer(presence presence LINKS nimbo_base nimbo_platform)
# The game channel knows the presence only by its command type (a header).
nimbo_layer(game_channel game_channel LINKS nimbo_base Boost::headers)
target_compile_definitions(nimbo_game_channel PUBLIC BOOST_ASIO_NO_DEPRECATED)
# Where players keep the game: the stores' own records. Steam's files are the
# same on every system; the Wine stores' half (Steam's Proton, Lutris, Heroic,
# Bottles), with the YAML some of them write, is the Linux edition's, and the
# Windows half finds no Wine prefix.
file(GLOB nimbo_stores_half CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/stores/${NIMBO_PLATFORM_HALF}/*.cpp")
nimbo_layer(stores stores LINKS nimbo_base nimbo_platform SOURCES ${nimbo_stores_half})
if(NIMBO_PLATFORM_HALF STREQUAL "linux")
    find_package(yaml-cpp REQUIRED)
    target_link_libraries(nimbo_stores PRIVATE yaml-cpp)
endif()
nimbo_layer(launcher launcher LINKS nimbo_base nimbo_platform nimbo_archive nimbo_http nimbo_stores)
nimbo_layer(updater updater LINKS nimbo_base nimbo_platform nimbo_archive nimbo_http)

# The content security policy has one home, read here and by the page tests.
file(READ "${PROJECT_SOURCE_DIR}/src/webhost/content_security_policy.txt" nimbo_policy)
string(STRIP "${nimbo_policy}" NIMBO_SECURITY_POLICY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/webhost/content_security_policy.txt")
file(CONFIGURE OUTPUT "${NIMBO_GENERATED_DIR}/webhost/security_policy_template.hpp" CONTENT
"#pragma once
// Generated from src/webhost/content_security_policy.txt.
#include <string_view>

namespace nimbo::webhost {
inline constexpr std::string_view security_policy_template = R\"policy(${NIMBO_SECURITY_POLICY})policy\";
}  // namespace nimbo::webhost
")
nimbo_layer(webhost webhost LINKS nimbo_base nimbo_platform PkgConfig::BROTLI Boost::headers)
target_include_directories(nimbo_webhost PRIVATE "${NIMBO_GENERATED_DIR}")
target_compile_definitions(nimbo_webhost PUBLIC BOOST_ASIO_NO_DEPRECATED)

if(NIMBO_ENGINE STREQUAL "gtk")
    pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
    pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
    nimbo_layer(webhost_engine webhost/gtk
        LINKS nimbo_webhost PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::DBUSMENU)
elseif(NIMBO_ENGINE STREQUAL "webview2" AND TARGET WebView2::sdk)
    # WebView2Loader.dll is loaded at run time, so no import library is linked.
    nimbo_layer(webhost_engine webhost/webview2
        LINKS nimbo_webhost WebView2::sdk shlwapi shell32 ole32 user32 gdi32)
endif()

# Until an edition has its engine, its app library holds the commands and
# handlers, which its tests use; the program itself is not built.
set(nimbo_engine_target "")
if(TARGET nimbo_webhost_engine)
    set(nimbo_engine_target nimbo_webhost_engine)
endif()
nimbo_layer(app app LINKS nimbo_base nimbo_config nimbo_platform nimbo_presence nimbo_game_channel
    nimbo_stores nimbo_launcher nimbo_updater nimbo_webhost ${nimbo_engine_target})
