# simavr, the AVR emulator (Debian's libsimavr-dev), as the imported target simavr::simavr.
# simavr is GPL-3.0-or-later: ostra-sim and the tests may link it, the core library, ostra-cli
# and ostra never. Its pkg-config file needs libelf-dev, so the library is found directly.
if(NOT TARGET simavr::simavr)
    find_path(SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr)
    find_library(SIMAVR_LIBRARY simavr)
    if(SIMAVR_INCLUDE_DIR AND SIMAVR_LIBRARY)
        add_library(simavr::simavr UNKNOWN IMPORTED GLOBAL)
        set_target_properties(simavr::simavr PROPERTIES
            IMPORTED_LOCATION ${SIMAVR_LIBRARY}
            INTERFACE_INCLUDE_DIRECTORIES ${SIMAVR_INCLUDE_DIR})
    endif()
endif()
