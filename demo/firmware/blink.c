#include "blink.h"

#include <avr/io.h>

#if defined(TIFR1)
#define BLINK_TIFR TIFR1
#else
#define BLINK_TIFR TIFR
#endif

// Clear timer on compare match, clock / 1024: a quarter of a second per half period.
#define BLINK_TOP (F_CPU / 1024 / 4 - 1)

void blink_start(void) {
    DDRB |= _BV(PB0);
    OCR1A = BLINK_TOP;
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);
}

void blink_poll(void) {
    if (bit_is_set(BLINK_TIFR, OCF1A)) {
        BLINK_TIFR = _BV(OCF1A);  // a flag is cleared by writing one to it
        PORTB ^= _BV(PB0);
    }
}
