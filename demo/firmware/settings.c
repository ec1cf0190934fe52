/*
 * Reads the calibration block and keeps a 16-bit counter in EEPROM. Counting goes through the same
 * reader as display, so an erased cell reads as 0 and the first count stores 1.
 */
#include "settings.h"

#include <avr/eeprom.h>

#define SETTINGS_COUNTER ((uint16_t*)SETTINGS_COUNTER_ADDRESS)
#define SETTINGS_ERASED 0xFFFFu

void settings_read_calibration(uint8_t calibration[SETTINGS_CALIBRATION_SIZE]) {
    eeprom_read_block(calibration, (const void*)0, SETTINGS_CALIBRATION_SIZE);
}

uint16_t settings_counter(void) {
    const uint16_t stored = eeprom_read_word(SETTINGS_COUNTER);
    return stored == SETTINGS_ERASED ? 0 : stored;
}

uint16_t settings_count(void) {
    uint16_t next = settings_counter() + 1;
    if (next == SETTINGS_ERASED) {
        next = 0;  // the erased value would read back as 0 anyway
    }
    // The update call rewrites a byte only if it differs: going from 5 to 6 spares the high byte a
    // write cycle.
    eeprom_update_word(SETTINGS_COUNTER, next);
    return next;
}
