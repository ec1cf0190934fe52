// The board's sign of life: PB0 toggles twice a second, timed by Timer1 without interrupts.
#pragma once

void blink_start(void);
// Toggles the pin when its half period is over; called from the main loop.
void blink_poll(void);
