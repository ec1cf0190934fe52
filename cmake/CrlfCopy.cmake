# Copies SOURCE to TARGET with Windows line ends: cmake -DSOURCE=… -DTARGET=… -P CrlfCopy.cmake
configure_file(${SOURCE} ${TARGET} @ONLY NEWLINE_STYLE CRLF)
