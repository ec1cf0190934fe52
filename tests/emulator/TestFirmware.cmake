# The test board's firmware, built by avr-gcc for each chip and version the tests program.
find_program(AVR_GCC avr-gcc)
find_program(AVR_OBJCOPY avr-objcopy)
if(NOT AVR_GCC OR NOT AVR_OBJCOPY)
    message(FATAL_ERROR "avr-gcc is missing (make deps installs gcc-avr and avr-libc)")
endif()

set(firmware_dir ${CMAKE_CURRENT_BINARY_DIR}/emulator/firmware)
set(firmware_source ${CMAKE_CURRENT_LIST_DIR}/firmware/test_board.c)
set(firmware_files)
# name mcu version [linker options...]
function(ostra_test_firmware name mcu version)
    set(elf ${firmware_dir}/${name}.elf)
    set(hex ${firmware_dir}/${name}.hex)
    add_custom_command(
        OUTPUT ${hex}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${firmware_dir}
        COMMAND ${AVR_GCC} -mmcu=${mcu} -DF_CPU=8000000UL "-DFW_VERSION=\"${version}\"" -Os
                -Wall -Werror ${ARGN} -o ${elf} ${firmware_source}
        COMMAND ${AVR_OBJCOPY} -O ihex -R .eeprom ${elf} ${hex}
        DEPENDS ${firmware_source}
        COMMENT "avr-gcc: test board firmware ${name}"
        VERBATIM)
    set(firmware_files ${firmware_files} ${hex} PARENT_SCOPE)
endfunction()
ostra_test_firmware(atmega644p-1.0 atmega644p 1.0)
ostra_test_firmware(atmega644p-2.0 atmega644p 2.0)
# In the largest boot section (BOOTSZ 00): it runs only when BOOTRST sends the reset there.
ostra_test_firmware(atmega644p-boot atmega644p 2.0-boot -Wl,--section-start=.text=0xE000)
ostra_test_firmware(atmega88-1.0 atmega88 1.0)
ostra_test_firmware(atmega88-2.0 atmega88 2.0)
add_custom_target(ostra-test-firmware DEPENDS ${firmware_files})
set(OSTRA_TEST_FIRMWARE_DIR ${firmware_dir})
