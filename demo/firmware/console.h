// The board's console: USART0 (the only USART on the ATmega8 and ATmega32), 8N1, polled.
#pragma once

#include <stdbool.h>
#include <stdint.h>

void console_start(void);
void console_put(char c);
void console_put_flash(const char* text);  // a text in flash (PROGMEM)
void console_put_hex(uint8_t value);
void console_put_decimal(uint16_t value);
// A received character, if one is waiting; never waits itself.
bool console_take(char* c);
