# The Windows test programs run under Wine, in a Wine prefix of this build, with one wineserver
# kept running for the whole suite so that each program starts at once.
set(OSTRA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(OSTRA_WINE_ENV WINEPREFIX=${OSTRA_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)

add_test(NAME windows.wine-start
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh start ${OSTRA_WINEPREFIX})
add_test(NAME windows.wine-stop
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh stop ${OSTRA_WINEPREFIX})
set_tests_properties(windows.wine-start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows.wine-stop PROPERTIES FIXTURES_CLEANUP wine)

# Every program under Wine sees the virtual X server, windows or not: the first one that needs
# Wine's desktop starts it on its own display, and a desktop started without one leaves every
# later program unable to create a window (seen as a test of the windows failing at once while
# the console programs' tests ran beside it).
set(OSTRA_UNDER_XVFB bash ${CMAKE_CURRENT_LIST_DIR}/under-xvfb.sh)

# A test program runs under the toolchain's emulator, Wine.
function(ostra_add_wine_test name target)
    add_test(NAME windows.${name} COMMAND ${OSTRA_UNDER_XVFB} ${OSTRA_WINE} $<TARGET_FILE:${target}>)
    set_tests_properties(windows.${name} PROPERTIES
        ENVIRONMENT "${OSTRA_WINE_ENV}" FIXTURES_REQUIRED wine)
endfunction()

# The Win32 serial port and ostra-cli.exe against the Linux ostra-sim on pseudo-terminals,
# which the script maps as COM ports of the Wine prefix.
add_executable(ostra-tests-serial-win32
    ${CMAKE_CURRENT_LIST_DIR}/Win32SerialPortTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/TestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/ProcessSupportWin32.cpp)
target_include_directories(ostra-tests-serial-win32 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(ostra-tests-serial-win32 PRIVATE ostra::core GTest::gtest GTest::gmock
                                                       GTest::gtest_main)
target_compile_definitions(ostra-tests-serial-win32 PRIVATE
    OSTRA_TEST_DATA="Z:${CMAKE_CURRENT_BINARY_DIR}/data")
add_test(NAME windows.serial-line
         COMMAND ${OSTRA_UNDER_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/serial-under-wine.sh
                 ${OSTRA_LINUX_BUILD_DIR}/bin/ostra-sim
                 $<TARGET_FILE:ostra-tests-serial-win32> $<TARGET_FILE:ostra-cli>)
set_tests_properties(windows.serial-line PROPERTIES
    ENVIRONMENT "${OSTRA_WINE_ENV}" FIXTURES_REQUIRED wine)

# The zip as a user unpacks it.
add_test(NAME windows.package
         COMMAND ${OSTRA_UNDER_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/package-under-wine.sh ${OSTRA_WINDOWS_ZIP}
                 ${OSTRA_LINUX_BUILD_DIR}/bin/ostra-cli)
set_tests_properties(windows.package PROPERTIES
    ENVIRONMENT "${OSTRA_WINE_ENV}" FIXTURES_REQUIRED wine RESOURCE_LOCK wine-desktop)

# The Win32 windows in-process, on a virtual X server.
add_executable(ostra-tests-windows-win32 ${CMAKE_CURRENT_LIST_DIR}/Win32WindowsTest.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/../forms/TreeEventContract.cpp)
target_include_directories(ostra-tests-windows-win32 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(ostra-tests-windows-win32 PRIVATE ostra::ui_win32 GTest::gtest
                                                        GTest::gmock GTest::gtest_main)
target_compile_definitions(ostra-tests-windows-win32 PRIVATE
    OSTRA_DEMO_FOLDER="Z:${OSTRA_LINUX_BUILD_DIR}/bin")
add_test(NAME windows.win32-windows
         COMMAND ${OSTRA_UNDER_XVFB} ${OSTRA_WINE} $<TARGET_FILE:ostra-tests-windows-win32>)
# One at a time on Wine's desktop: a start of ostra.exe hands over to any window titled
# "BRELO Ostra" there, the test program's own included.
set_tests_properties(windows.win32-windows PROPERTIES
    ENVIRONMENT "${OSTRA_WINE_ENV}" FIXTURES_REQUIRED wine RESOURCE_LOCK wine-desktop)

# ostra.exe from the zip, driven from outside by another Windows program.
add_executable(ostra-tests-drive ${CMAKE_CURRENT_LIST_DIR}/WindowDriver.cpp)
target_link_libraries(ostra-tests-drive PRIVATE ostra::ui_win32 windowscodecs ole32)
add_test(NAME windows.program
         COMMAND ${OSTRA_UNDER_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/program-under-wine.sh ${OSTRA_WINDOWS_ZIP}
                 $<TARGET_FILE:ostra-tests-drive>)
set_tests_properties(windows.program PROPERTIES
    ENVIRONMENT "${OSTRA_WINE_ENV}" FIXTURES_REQUIRED wine RESOURCE_LOCK wine-desktop)
# The end-to-end start goes first: after the in-process windows' test it has been seen to find no
# confirmation dialog under Wine.
set_tests_properties(windows.win32-windows PROPERTIES DEPENDS windows.program)
