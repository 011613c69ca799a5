# Cross-building the Windows edition with Debian's mingw-w64 (POSIX threads,
# so std::thread and std::mutex work). The libraries Debian ships no Windows
# build of come from scripts/cross_deps.sh, in the build folder's deps/.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NIMBO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NIMBO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIMBO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${NIMBO_MINGW}-windres)

set(NIMBO_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
    "Where scripts/cross_deps.sh put the Windows libraries")
set(CMAKE_FIND_ROOT_PATH "${NIMBO_WINDOWS_DEPS}/prefix" /usr/${NIMBO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in a prefix of this build folder's own.
get_filename_component(nimbo_toolchain_dir "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${nimbo_toolchain_dir}/scripts/wine_run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
