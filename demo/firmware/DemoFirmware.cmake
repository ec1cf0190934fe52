# The demo catalog's firmware files, built by avr-gcc from the sources beside this file: one image
# per file, carrying its item's name and version texts, for the clock its item's fuses select.
find_program(OSTRA_AVR_GCC avr-gcc)
find_program(OSTRA_AVR_OBJCOPY avr-objcopy)
if(NOT OSTRA_AVR_GCC OR NOT OSTRA_AVR_OBJCOPY)
    message(WARNING "avr-gcc or avr-objcopy is missing (make deps installs gcc-avr and avr-libc): "
                    "the demo's firmware cannot be built")
endif()

set(OSTRA_DEMO_FIRMWARE_SOURCES main.c console.c blink.c settings.c)
list(TRANSFORM OSTRA_DEMO_FIRMWARE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(OSTRA_DEMO_FIRMWARE_HEADERS console.h blink.h settings.h)
list(TRANSFORM OSTRA_DEMO_FIRMWARE_HEADERS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(OSTRA_DEMO_BOOT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/boot.S)

# ostra_demo_firmware(FILE MCU <avr-gcc -mmcu> CLOCK <Hz> NAME <item name> VERSION <text>
#                     [BOOT_VERSION <text> BOOT_START <byte address>])
# A name ending in .bin gives a raw image, any other an Intel HEX file. Appends the file to
# OSTRA_DEMO_FIRMWARE.
function(ostra_demo_firmware file)
    cmake_parse_arguments(PARSE_ARGV 1 FW "" "MCU;CLOCK;NAME;VERSION;BOOT_VERSION;BOOT_START" "")
    set(output ${OSTRA_DEMO_BIN}/Firmware/${file})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/firmware/${file}.d)
    set(texts "#define FIRMWARE_ITEM_NAME \"${FW_NAME}\"\n#define FIRMWARE_VERSION \"${FW_VERSION}\"\n")
    set(sources ${OSTRA_DEMO_FIRMWARE_SOURCES})
    set(sections -j .text -j .data)
    set(placement)
    if(FW_BOOT_VERSION)
        string(APPEND texts "#define FIRMWARE_BOOT_VERSION \"${FW_BOOT_VERSION}\"\n")
        list(APPEND sources ${OSTRA_DEMO_BOOT_SOURCE})
        list(APPEND sections -j .bootloader)
        set(placement -Wl,--section-start=.bootloader=${FW_BOOT_START})
    endif()
    file(CONFIGURE OUTPUT ${work}/item.h CONTENT "${texts}")
    if(file MATCHES "\\.bin$")
        set(format binary --gap-fill 0xFF)
    else()
        set(format ihex)
    endif()
    if(OSTRA_AVR_GCC AND OSTRA_AVR_OBJCOPY)
        add_custom_command(
            OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${OSTRA_DEMO_BIN}/Firmware
            COMMAND ${OSTRA_AVR_GCC} -mmcu=${FW_MCU} -DF_CPU=${FW_CLOCK}UL -Os -std=gnu11 -Wall
                    -Wextra -Werror -include ${work}/item.h ${sources} ${placement}
                    -o ${work}/firmware.elf
            COMMAND ${OSTRA_AVR_OBJCOPY} ${sections} -O ${format} ${work}/firmware.elf ${output}
            DEPENDS ${sources} ${OSTRA_DEMO_FIRMWARE_HEADERS} ${work}/item.h
            COMMENT "Building the demo firmware ${file} for the ${FW_MCU}"
            VERBATIM)
    else()
        add_custom_command(
            OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E echo
                    "${file}: avr-gcc is missing; make deps installs gcc-avr and avr-libc"
            COMMAND ${CMAKE_COMMAND} -E false
            VERBATIM)
    endif()
    set(OSTRA_DEMO_FIRMWARE ${OSTRA_DEMO_FIRMWARE} ${output} PARENT_SCOPE)
endfunction()

# The clocks follow the items' low fuses: 0xE2 is the internal 8 MHz oscillator undivided; without
# fuse keys a chip keeps its factory fuses, 1 MHz on all of these. Item 1's image serves the
# ATmega644 and the ATmega644P: its high fuses differ only in BOOTRST, and their boot size puts
# the boot reset vector at 0xE000, where the bootloader hands over to the application.
set(OSTRA_DEMO_FIRMWARE)
ostra_demo_firmware(kd7_main.hex MCU atmega644 CLOCK 8000000 NAME "KD-7 amplifier main board"
    VERSION "K71-V 2.4.1 (2024-05-14)" BOOT_VERSION "K71*V 1.2 boot" BOOT_START 0xE000)
# The previous release of the KD-7 main board, which no item names: a board to start ostra-sim
# with when trying "Installed" and "update available".
ostra_demo_firmware(kd7_main-2.3.0.hex MCU atmega644 CLOCK 8000000
    NAME "KD-7 amplifier main board" VERSION "K71-V 2.3.0 (2023-11-02)"
    BOOT_VERSION "K71*V 1.2 boot" BOOT_START 0xE000)
ostra_demo_firmware(kd7_panel.bin MCU atmega644p CLOCK 1000000 NAME "KD-7 front panel"
    VERSION "K7P-V 1.08")
ostra_demo_firmware(kd7_panel_m32.bin MCU atmega32 CLOCK 1000000
    NAME "KD-7 front panel (ATmega32)" VERSION "K7P-B 1.08")
ostra_demo_firmware(rt2_tuner.hex MCU atmega644p CLOCK 8000000 NAME "RT-2 tuner board"
    VERSION "RT2-V 3.0.2")
ostra_demo_firmware(rt2_tuner_m128.hex MCU atmega128 CLOCK 1000000
    NAME "RT-2 tuner board (ATmega128)" VERSION "RT2-B 3.0.2")
ostra_demo_firmware(psu_monitor.hex MCU atmega8 CLOCK 1000000 NAME "Power supply monitor"
    VERSION "PSM-V 0.9")
ostra_demo_firmware(psu_monitor_m88.hex MCU atmega88 CLOCK 1000000
    NAME "Power supply monitor (ATmega88)" VERSION "PSM-B 0.9")
ostra_demo_firmware(test_adapter.bin MCU atmega644p CLOCK 1000000 NAME "Test adapter"
    VERSION "TAD-V 1.0 production")
ostra_demo_firmware(display.hex MCU atmega644p CLOCK 1000000 NAME "Display board"
    VERSION "DSP-V 1.3.0")
