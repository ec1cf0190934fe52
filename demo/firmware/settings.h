// What the board keeps in its EEPROM. The calibration block is written at the factory and only
// read here; the counter is the one cell the firmware itself writes, when its console says so.
#pragma once

#include <stdint.h>

#define SETTINGS_CALIBRATION_SIZE 8  // bytes 0x00 to 0x07
#define SETTINGS_COUNTER_ADDRESS 8   // a 16-bit counter, low byte first, at 0x08 and 0x09

void settings_read_calibration(uint8_t calibration[SETTINGS_CALIBRATION_SIZE]);
// An erased counter (0xFFFF) counts as 0.
uint16_t settings_counter(void);
// Adds one to the counter and returns the new value.
uint16_t settings_count(void);
