# What makes a Windows program of ours a proper desktop application: the
# WebView2 SDK its host is built against, and the resources Windows reads from
# the executable (version, manifest, icon).
#
#   WebView2::sdk               INTERFACE target with the SDK's headers; only
#                               defined when the SDK is in ${NIMBO_WINDOWS_DEPS}/webview2
#   NIMBO_WEBVIEW2_LOADER_DLL   path of the SDK's x64 WebView2Loader.dll, else empty
#   nimbo_windows_executable_resources(<target>)
#                               version info, manifest and icon group 1 into <target>
#   nimbo_windows_gui_executable(<target>)
#                               GUI subsystem; WebView2Loader.dll copied beside it

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(NIMBO_WEBVIEW2_DIR "${NIMBO_WINDOWS_DEPS}/webview2")
set(NIMBO_WEBVIEW2_LOADER_DLL "")
if(EXISTS "${NIMBO_WEBVIEW2_DIR}/include/WebView2.h"
        AND EXISTS "${NIMBO_WEBVIEW2_DIR}/x64/WebView2Loader.dll")
    add_library(WebView2::sdk INTERFACE IMPORTED)
    # A system folder: the header is generated for MSVC (#pragma warning and
    # the like), and its warnings are not ours to fix.
    target_include_directories(WebView2::sdk SYSTEM INTERFACE "${NIMBO_WEBVIEW2_DIR}/include")
    set(NIMBO_WEBVIEW2_LOADER_DLL "${NIMBO_WEBVIEW2_DIR}/x64/WebView2Loader.dll")
else()
    message(STATUS "WebView2 SDK not found in ${NIMBO_WEBVIEW2_DIR}: the WebView2 host and "
        "nimbo-launcher.exe are skipped (run scripts/webview2_sdk.sh ${NIMBO_WINDOWS_DEPS}, "
        "which make build-windows does)")
endif()

set(nimbo_windows_app_dir "${CMAKE_CURRENT_LIST_DIR}/windows_app")
set(nimbo_make_icon "${PROJECT_SOURCE_DIR}/tools/make_icon.py")
set(NIMBO_APP_ICON_IMAGES "")
foreach(size 16 24 32 48 64 256)
    list(APPEND NIMBO_APP_ICON_IMAGES "${PROJECT_SOURCE_DIR}/ui/assets/app-icon/icon-${size}.png")
endforeach()

# nimbo_windows_executable_resources(<target> [VERSION x.y.z])
# The launcher's version information (from the project's version, or the one
# given), its manifest and its icon, compiled by windres from a generated
# UTF-8 script.
function(nimbo_windows_executable_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION" "")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(nimbo_target "${target}")

    # Windows versions have four numbers; the project's has three.
    set(nimbo_product_version "${CMAKE_PROJECT_VERSION}")
    if(arg_VERSION)
        set(nimbo_product_version "${arg_VERSION}")
    endif()
    string(REPLACE "." ";" parts "${nimbo_product_version}")
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN parts "." nimbo_file_version)
    list(JOIN parts "," nimbo_version_commas)

    set(nimbo_icon "${out}/app.ico")
    add_custom_command(OUTPUT "${nimbo_icon}"
        COMMAND "${Python3_EXECUTABLE}" "${nimbo_make_icon}" "${nimbo_icon}" ${NIMBO_APP_ICON_IMAGES}
        DEPENDS "${nimbo_make_icon}" ${NIMBO_APP_ICON_IMAGES}
        COMMENT "Packing the application icon for ${target}"
        VERBATIM)
    set(nimbo_manifest "${out}/app.manifest")
    configure_file("${nimbo_windows_app_dir}/app.manifest.in" "${nimbo_manifest}" @ONLY)
    set(script "${out}/resources.rc")
    configure_file("${nimbo_windows_app_dir}/resources.rc.in" "${script}" @ONLY)
    # windres does not report the files a script pulls in.
    set_source_files_properties("${script}" PROPERTIES
        OBJECT_DEPENDS "${nimbo_icon};${nimbo_manifest}")

    # An object library of its own, its options cleared: windres refuses the
    # warning options (-Wall, -Werror) the project's compiler targets carry.
    add_library(${target}_resources OBJECT "${script}")
    set_target_properties(${target}_resources PROPERTIES COMPILE_OPTIONS "")
    target_sources(${target} PRIVATE "$<TARGET_OBJECTS:${target}_resources>")
endfunction()

# nimbo_windows_gui_executable(<target>)
# A GUI-subsystem program opens no console window; its main() still runs.
function(nimbo_windows_gui_executable target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    if(NIMBO_WEBVIEW2_LOADER_DLL)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E copy_if_different
                "${NIMBO_WEBVIEW2_LOADER_DLL}" "$<TARGET_FILE_DIR:${target}>"
            COMMENT "Copying WebView2Loader.dll beside ${target}"
            VERBATIM)
    endif()
endfunction()
