# The Linux packages' sources serve the Windows build too: CLI11 is headers only, and
# GoogleTest is built here with the cross compiler from Debian's googletest sources.

set(OSTRA_CLI11_INCLUDE /usr/include CACHE PATH "Folder holding CLI/CLI.hpp")
# Only the CLI folder, so that no other Linux header can reach the Windows build.
set(_cli11_stage ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${_cli11_stage})
if(NOT EXISTS ${_cli11_stage}/CLI)
    file(CREATE_LINK ${OSTRA_CLI11_INCLUDE}/CLI ${_cli11_stage}/CLI SYMBOLIC)
endif()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${_cli11_stage})

# nlohmann-json likewise: headers only, staged alone.
set(_json_stage ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${_json_stage})
if(NOT EXISTS ${_json_stage}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_json_stage}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_json_stage})

if(OSTRA_BUILD_TESTS)
    set(OSTRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${OSTRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
                     SYSTEM)
    foreach(lib gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${lib})
            add_library(GTest::${lib} ALIAS ${lib})
        endif()
    endforeach()
endif()
