# Build settings: config/settings.json holds the defaults, each one can be
# overridden as a cache variable NIMBO_<NAME> (upper case). The effective values
# go into one generated C++ unit and one JSON file that the page build reads.
# A setting whose default is a JSON number is a count: a positive whole number,
# written as a number to both.
file(READ "${PROJECT_SOURCE_DIR}/config/settings.json" nimbo_settings_json)
string(JSON nimbo_settings_count LENGTH "${nimbo_settings_json}")
math(EXPR nimbo_settings_last "${nimbo_settings_count} - 1")

set(NIMBO_SETTING_NAMES "")
set(NIMBO_COUNT_SETTING_NAMES "")
foreach(i RANGE ${nimbo_settings_last})
    string(JSON name MEMBER "${nimbo_settings_json}" ${i})
    string(JSON default GET "${nimbo_settings_json}" "${name}")
    string(JSON type TYPE "${nimbo_settings_json}" "${name}")
    string(TOUPPER "${name}" upper)
    set(NIMBO_${upper} "${default}" CACHE STRING "Build setting ${name}")
    list(APPEND NIMBO_SETTING_NAMES "${name}")
    if(type STREQUAL "NUMBER")
        list(APPEND NIMBO_COUNT_SETTING_NAMES "${name}")
    endif()
endforeach()

# A demo build points at the local demo service: it takes the digest of the demo
# client archive and the public half of a demo update key made for this build
# folder (the secret half never leaves it).
option(NIMBO_DEMO_SERVICE "Build against the bundled local demo service" OFF)
# The certificate (PEM) that alone is trusted for the service's HTTPS instead
# of the system's store. Only a demo build may name one: a release trusting a
# certificate of its own would trust whoever holds that key.
set(NIMBO_SERVICE_CA_FILE "" CACHE FILEPATH "Certificate trusted for the service instead of the system's (demo builds)")
if(NIMBO_DEMO_SERVICE)
    set(NIMBO_DEMO_ASSETS_DIR "${PROJECT_BINARY_DIR}/demo")
    # An HTTPS demo origin gets a certificate made for this build folder.
    set(demo_tls "")
    if(NIMBO_SERVICE_ORIGIN MATCHES "^https://" AND NIMBO_SERVICE_CA_FILE STREQUAL "")
        set(demo_tls "--tls")
    endif()
    # The Windows edition runs the client's programs itself: its demo archive
    # holds a real Windows program that records its runs. Its digest is built
    # into the launcher, so the program is made now, before the build.
    set(demo_program "")
    if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
        set(demo_program_exe "${NIMBO_DEMO_ASSETS_DIR}/recording_program.exe")
        file(MAKE_DIRECTORY "${NIMBO_DEMO_ASSETS_DIR}")
        execute_process(
            COMMAND "${CMAKE_CXX_COMPILER}" -O2 -s -mwindows -static -Wl,--no-insert-timestamp
                "${PROJECT_SOURCE_DIR}/tests/support/windows/programs/recording_program.cpp"
                -o "${demo_program_exe}"
            COMMAND_ERROR_IS_FATAL ANY)
        set(demo_program --windows-program "${demo_program_exe}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/tests/support/windows/programs/recording_program.cpp")
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/demo/make_assets.py" "${NIMBO_DEMO_ASSETS_DIR}" ${demo_tls} ${demo_program}
        OUTPUT_VARIABLE demo_values COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "client_archive_sha256=([0-9a-f]+)" _ "${demo_values}")
    set(NIMBO_CLIENT_ARCHIVE_SHA256 "${CMAKE_MATCH_1}")
    string(REGEX MATCH "updater_pubkey=([A-Za-z0-9+/=]+)" _ "${demo_values}")
    set(NIMBO_UPDATER_PUBKEY "${CMAKE_MATCH_1}")
    if(demo_tls)
        string(REGEX MATCH "service_certificate=([^\n]+)" _ "${demo_values}")
        set(NIMBO_SERVICE_CA_FILE "${CMAKE_MATCH_1}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/demo/make_assets.py")
endif()

set(NIMBO_SERVICE_CERTIFICATE_PEM "")
if(NOT NIMBO_SERVICE_CA_FILE STREQUAL "")
    if(NOT NIMBO_DEMO_SERVICE)
        message(FATAL_ERROR "NIMBO_SERVICE_CA_FILE is for demo builds only; "
            "a release trusts the system's certificate store")
    endif()
    if(WIN32)
        message(FATAL_ERROR "the Windows edition's web view cannot trust a certificate of its own "
            "yet: its demo service origin stays http")
    endif()
    file(READ "${NIMBO_SERVICE_CA_FILE}" NIMBO_SERVICE_CERTIFICATE_PEM)
    if(NOT NIMBO_SERVICE_CERTIFICATE_PEM MATCHES "^-----BEGIN CERTIFICATE-----")
        message(FATAL_ERROR "NIMBO_SERVICE_CA_FILE must be a PEM certificate: ${NIMBO_SERVICE_CA_FILE}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NIMBO_SERVICE_CA_FILE}")
endif()

# Outside demo builds the launcher speaks https alone (its HTTP client refuses
# anything else, redirects included): an address in the clear would give a
# build that cannot reach its service, or one that fetched in the clear.
if(NOT NIMBO_DEMO_SERVICE)
    foreach(name service_origin client_archive_url)
        string(TOUPPER "${name}" upper)
        string(TOLOWER "${NIMBO_${upper}}" address)
        if(NOT address MATCHES "^https://[^/?#@]")
            message(FATAL_ERROR "NIMBO_${upper} must be an https address outside demo builds "
                "(NIMBO_DEMO_SERVICE=ON); it is \"${NIMBO_${upper}}\"")
        endif()
    endforeach()
endif()

foreach(required client_archive_sha256 updater_pubkey)
    string(TOUPPER "${required}" upper)
    if(NIMBO_${upper} STREQUAL "")
        message(FATAL_ERROR "NIMBO_${upper} must be set for this build")
    endif()
endforeach()
if(NOT NIMBO_CLIENT_ARCHIVE_SHA256 STREQUAL "" AND NOT NIMBO_CLIENT_ARCHIVE_SHA256 MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "NIMBO_CLIENT_ARCHIVE_SHA256 must be lower-case hexadecimal")
endif()
foreach(name IN LISTS NIMBO_COUNT_SETTING_NAMES)
    string(TOUPPER "${name}" upper)
    # At most nine digits: the value fits the 32-bit count the program keeps.
    if(NOT NIMBO_${upper} MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
        message(FATAL_ERROR "NIMBO_${upper} must be a whole number from 1 to 999999999; "
            "it is \"${NIMBO_${upper}}\"")
    endif()
endforeach()

# Effective settings as JSON, for the page build, the tests and the packages
# (packaging/build-packages.sh puts each package's beside it).
set(nimbo_effective "{}")
foreach(name IN LISTS NIMBO_SETTING_NAMES)
    string(TOUPPER "${name}" upper)
    if(name IN_LIST NIMBO_COUNT_SETTING_NAMES)
        string(JSON nimbo_effective SET "${nimbo_effective}" "${name}" "${NIMBO_${upper}}")
    else()
        string(JSON nimbo_effective SET "${nimbo_effective}" "${name}" "\"${NIMBO_${upper}}\"")
    endif()
endforeach()
string(JSON nimbo_effective SET "${nimbo_effective}" "service_ca_file" "\"${NIMBO_SERVICE_CA_FILE}\"")
# Whether this is a build for the demo service: the release tool refuses one.
if(NIMBO_DEMO_SERVICE)
    string(JSON nimbo_effective SET "${nimbo_effective}" "demo_service" true)
else()
    string(JSON nimbo_effective SET "${nimbo_effective}" "demo_service" false)
endif()
set(NIMBO_SETTINGS_FILE "${PROJECT_BINARY_DIR}/generated/settings.json")
file(CONFIGURE OUTPUT "${NIMBO_SETTINGS_FILE}" CONTENT "${nimbo_effective}\n")

# The C++ unit: one designated initialiser per setting, so a setting that the
# Settings struct lacks (or the reverse) fails the build.
set(nimbo_initialisers "")
foreach(name IN LISTS NIMBO_SETTING_NAMES)
    string(TOUPPER "${name}" upper)
    set(value "${NIMBO_${upper}}")
    if(name IN_LIST NIMBO_COUNT_SETTING_NAMES)
        string(APPEND nimbo_initialisers "    .${name} = ${value},\n")
        continue()
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND nimbo_initialisers "    .${name} = \"${value}\",\n")
endforeach()
set(NIMBO_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/src/config/config_values.cpp.in"
    "${NIMBO_GENERATED_DIR}/config_values.cpp" @ONLY)
