#include "console.h"

#include <avr/io.h>
#include <avr/pgmspace.h>

#define CONSOLE_BAUD 115200UL

#if defined(UDR0)
#define CONSOLE_UDR UDR0
#define CONSOLE_UCSRA UCSR0A
#define CONSOLE_UCSRB UCSR0B
#define CONSOLE_UBRRH UBRR0H
#define CONSOLE_UBRRL UBRR0L
#define CONSOLE_U2X U2X0
#define CONSOLE_RXC RXC0
#define CONSOLE_UDRE UDRE0
#define CONSOLE_RXEN RXEN0
#define CONSOLE_TXEN TXEN0
#else
#define CONSOLE_UDR UDR
#define CONSOLE_UCSRA UCSRA
#define CONSOLE_UCSRB UCSRB
#define CONSOLE_UBRRH UBRRH
#define CONSOLE_UBRRL UBRRL
#define CONSOLE_U2X U2X
#define CONSOLE_RXC RXC
#define CONSOLE_UDRE UDRE
#define CONSOLE_RXEN RXEN
#define CONSOLE_TXEN TXEN
#endif

// Double speed, rounded to the nearest divider: 8 MHz gives 111111 baud (-3.5 %); the 1 MHz of
// the chips' factory fuses gives 125000 (+8.5 %), which only a simulated board tolerates.
#define CONSOLE_UBRR ((F_CPU + 4 * CONSOLE_BAUD) / (8 * CONSOLE_BAUD) - 1)

void console_start(void) {
    // U2X first: a UART model may take the bit time from the moment the divider is written.
    CONSOLE_UCSRA = _BV(CONSOLE_U2X);
    CONSOLE_UBRRH = (uint8_t)(CONSOLE_UBRR >> 8);
    CONSOLE_UBRRL = (uint8_t)CONSOLE_UBRR;
    // 8N1 is the reset value of the frame format; on the ATmega8 and ATmega32 its register shares
    // an address with UBRRH, so it is left alone.
    CONSOLE_UCSRB = _BV(CONSOLE_RXEN) | _BV(CONSOLE_TXEN);
}

void console_put(char c) {
    loop_until_bit_is_set(CONSOLE_UCSRA, CONSOLE_UDRE);
    CONSOLE_UDR = (uint8_t)c;
}

void console_put_flash(const char* text) {
    for (char c = (char)pgm_read_byte(text); c != 0; c = (char)pgm_read_byte(++text)) {
        console_put(c);
    }
}

void console_put_hex(uint8_t value) {
    static const char digits[] PROGMEM = "0123456789ABCDEF";
    console_put((char)pgm_read_byte(&digits[value >> 4]));
    console_put((char)pgm_read_byte(&digits[value & 0x0F]));
}

void console_put_decimal(uint16_t value) {
    char reversed[5];
    uint8_t count = 0;
    do {
        reversed[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        console_put(reversed[--count]);
    }
}

bool console_take(char* c) {
    if (bit_is_clear(CONSOLE_UCSRA, CONSOLE_RXC)) {
        return false;
    }
    *c = (char)CONSOLE_UDR;
    return true;
}
