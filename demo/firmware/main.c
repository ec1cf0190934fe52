// A demo board's firmware: it greets with its item's name and version, shows the calibration it
// finds in its EEPROM, blinks, and answers its console. FIRMWARE_ITEM_NAME and FIRMWARE_VERSION
// come from the build, one pair per firmware file.
#include <avr/pgmspace.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "blink.h"
#include "console.h"
#include "settings.h"

// The version text stands alone, zero-terminated, where a version search of the flash finds it.
const char firmware_version[] PROGMEM = FIRMWARE_VERSION;
static const char greeting[] PROGMEM = FIRMWARE_ITEM_NAME " firmware ";
static const char line_end[] PROGMEM = "\r\n";
static const char calibration_label[] PROGMEM = "calibration:";
static const char count_label[] PROGMEM = "count: ";
static const char help[] PROGMEM = "commands: count\r\n";

#define LINE_CAPACITY 16

static void show_counter(void) {
    console_put_flash(count_label);
    console_put_decimal(settings_counter());
    console_put_flash(line_end);
}

static void greet(void) {
    console_put_flash(greeting);
    console_put_flash(firmware_version);
    console_put_flash(line_end);
    uint8_t calibration[SETTINGS_CALIBRATION_SIZE];
    settings_read_calibration(calibration);
    console_put_flash(calibration_label);
    for (uint8_t i = 0; i < SETTINGS_CALIBRATION_SIZE; ++i) {
        console_put(' ');
        console_put_hex(calibration[i]);
    }
    console_put_flash(line_end);
    show_counter();
}

static void obey(const char* line) {
    if (strcmp_P(line, PSTR("count")) == 0) {
        settings_count();
        show_counter();
    } else {
        console_put_flash(help);
    }
}

int main(void) {
    console_start();
    blink_start();
    greet();
    char line[LINE_CAPACITY];
    uint8_t length = 0;
    bool too_long = false;
    for (;;) {
        blink_poll();
        char c;
        if (!console_take(&c)) {
            continue;
        }
        if (c != '\r' && c != '\n') {
            if (length + 1 < LINE_CAPACITY) {
                line[length++] = c;
            } else {
                too_long = true;
            }
            continue;
        }
        if (length > 0 || too_long) {
            line[length] = 0;
            obey(too_long ? "" : line);
        }
        length = 0;
        too_long = false;
    }
}
