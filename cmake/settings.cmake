# Build settings: config/settings.json holds the defaults, each one can be
# overridden as a cache variable NIMBO_<NAME> (upper case). The effective values
# go into one generated C++ unit and one JSON file that the page build reads.
file(READ "${PROJECT_SOURCE_DIR}/config/settings.json" nimbo_settings_json)
string(JSON nimbo_settings_count LENGTH "${nimbo_settings_json}")
math(EXPR nimbo_settings_last "${nimbo_settings_count} - 1")

set(NIMBO_SETTING_NAMES "")
foreach(i RANGE ${nimbo_settings_last})
    string(JSON name MEMBER "${nimbo_settings_json}" ${i})
    string(JSON default GET "${nimbo_settings_json}" "${name}")
    string(TOUPPER "${name}" upper)
    set(NIMBO_${upper} "${default}" CACHE STRING "Build setting ${name}")
    list(APPEND NIMBO_SETTING_NAMES "${name}")
endforeach()

option(NIMBO_ALLOW_PLACEHOLDER_SETTINGS
    "Build without the client archive digest and updater key (development builds only)" OFF)
foreach(required client_archive_sha256 updater_pubkey)
    string(TOUPPER "${required}" upper)
    if(NIMBO_${upper} STREQUAL "" AND NOT NIMBO_ALLOW_PLACEHOLDER_SETTINGS)
        message(FATAL_ERROR "NIMBO_${upper} must be set for this build")
    endif()
endforeach()
if(NOT NIMBO_CLIENT_ARCHIVE_SHA256 STREQUAL "" AND NOT NIMBO_CLIENT_ARCHIVE_SHA256 MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "NIMBO_CLIENT_ARCHIVE_SHA256 must be lower-case hexadecimal")
endif()

# Effective settings as JSON, for the page build and the tests.
set(nimbo_effective "{}")
foreach(name IN LISTS NIMBO_SETTING_NAMES)
    string(TOUPPER "${name}" upper)
    string(JSON nimbo_effective SET "${nimbo_effective}" "${name}" "\"${NIMBO_${upper}}\"")
endforeach()
set(NIMBO_SETTINGS_FILE "${PROJECT_BINARY_DIR}/generated/settings.json")
file(CONFIGURE OUTPUT "${NIMBO_SETTINGS_FILE}" CONTENT "${nimbo_effective}\n")

# The C++ unit: one designated initialiser per setting, so a setting that the
# Settings struct lacks (or the reverse) fails the build.
set(nimbo_initialisers "")
foreach(name IN LISTS NIMBO_SETTING_NAMES)
    string(TOUPPER "${name}" upper)
    set(value "${NIMBO_${upper}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND nimbo_initialisers "    .${name} = \"${value}\",\n")
endforeach()
set(NIMBO_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/src/lib/config_values.cpp.in"
    "${NIMBO_GENERATED_DIR}/config_values.cpp" @ONLY)
