# make package: a Debian package of the installed files, built by CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostra)
set(CPACK_PACKAGE_VENDOR BRELO)
set(CPACK_PACKAGE_VERSION ${OSTRA_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${OSTRA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for AVR boards")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTRA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The serial ledger's folder, for group ostra. SQLite comes in through the shared libraries'
# dependencies (libsqlite3-0).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
# Below the summary line; CPack indents the lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ostra updates the firmware of boards driven by AVR microcontrollers through
the BRELO serial programming adapter: it identifies the chip, keeps its EEPROM
across the erase, writes the fuses, writes and verifies the flash block by
block, and logs every step.

The package holds the desktop program (ostra), the command-line tool for
scripts and production lines (ostra-cli), a simulated programmer on a
pseudo-terminal (ostra-sim), whose boards can run their firmware on simavr's
AVR cores (simavr is GPL-3.0-or-later, and so is ostra-sim passed on), and a
demo catalog.")

include(CPack)
