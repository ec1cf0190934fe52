# ostra-windows-x86_64.zip: ostra.exe and ostra-cli.exe with the demo catalog beside them and a
# short README with the line ends Windows editors expect.
# The demo's firmware files and pictures are made by the Linux build's tools, so the package
# takes them from there.
set(OSTRA_DEMO_DIR ${OSTRA_LINUX_BUILD_DIR}/bin CACHE PATH
    "The Linux build's bin/ folder, which holds the demo catalog")
set(_stage ${CMAKE_BINARY_DIR}/package)
set(OSTRA_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/ostra-windows-x86_64.zip)

add_custom_target(ostra-windows-zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${OSTRA_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/ostra
    COMMAND ${CMAKE_STRIP} -o ${_stage}/ostra/ostra-cli.exe $<TARGET_FILE:ostra-cli>
    COMMAND ${CMAKE_STRIP} -o ${_stage}/ostra/ostra.exe $<TARGET_FILE:ostra>
    COMMAND ${CMAKE_COMMAND} -E copy ${OSTRA_DEMO_DIR}/ostra.INI ${_stage}/ostra/
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${OSTRA_DEMO_DIR}/Firmware ${_stage}/ostra/Firmware
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${OSTRA_DEMO_DIR}/Images ${_stage}/ostra/Images
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
            -DTARGET=${_stage}/ostra/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/CrlfCopy.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${_stage}
            ${CMAKE_COMMAND} -E tar cf ${OSTRA_WINDOWS_ZIP} --format=zip ostra
    DEPENDS ostra-cli ostra
    COMMENT "Packing ${OSTRA_WINDOWS_ZIP}"
    VERBATIM)
