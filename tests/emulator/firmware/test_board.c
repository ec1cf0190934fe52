/* A board's firmware for the emulator's tests: it greets with its version and the calibration
 * in the first four EEPROM bytes, and counts in EEPROM byte 4 each "count" line it receives. */
#include <avr/eeprom.h>
#include <avr/io.h>
#include <stdint.h>

#define CALIBRATION_BYTES 4
#define COUNTER ((uint8_t *)CALIBRATION_BYTES)

static void put(char c) {
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
}

static void puts_(const char *text) {
    while (*text) {
        put(*text++);
    }
}

static void put_hex(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    put(digits[value >> 4]);
    put(digits[value & 0x0F]);
}

static void put_count(void) {
    puts_("count ");
    put_hex(eeprom_read_byte(COUNTER));
    puts_("\r\n");
}

int main(void) {
    /* U2X before the baud register: the rate is taken when the baud register is written. */
    UCSR0A = _BV(U2X0);
    UBRR0H = 0;
    UBRR0L = (uint8_t)(F_CPU / 8 / 115200 - 1);
    UCSR0B = _BV(TXEN0) | _BV(RXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);

    puts_("Test board firmware " FW_VERSION "\r\ncalibration");
    for (uint8_t i = 0; i < CALIBRATION_BYTES; i++) {
        put(' ');
        put_hex(eeprom_read_byte((const uint8_t *)(uintptr_t)i));
    }
    puts_("\r\n");
    put_count();

    char line[8];
    uint8_t used = 0;
    for (;;) {
        loop_until_bit_is_set(UCSR0A, RXC0);
        const char c = UDR0;
        if (c != '\r' && c != '\n') {
            if (used < sizeof line - 1) {
                line[used++] = c;
            }
            continue;
        }
        line[used] = '\0';
        if (used == 5 && line[0] == 'c' && line[1] == 'o' && line[2] == 'u' && line[3] == 'n' &&
            line[4] == 't') {
            eeprom_write_byte(COUNTER, (uint8_t)(eeprom_read_byte(COUNTER) + 1));
            put_count();
        }
        used = 0;
    }
}
