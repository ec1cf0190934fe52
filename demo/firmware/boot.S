/* The boot section of a board with a bootloader: it starts the application and carries the
   bootloader's version text where a version search of the flash finds it. The build places the
   section where the high fuse's boot size puts the boot reset vector. */
        .section .bootloader, "ax", @progbits
        .global bootloader
bootloader:
        jmp     0
        .global bootloader_version
bootloader_version:
        .asciz  FIRMWARE_BOOT_VERSION
