/* Firmware that never rests, for timing an emulated core: a pseudo-random sequence kept in SRAM. */
#include <stdint.h>

int main(void) {
    volatile uint32_t state = 1;
    for (;;) {
        state = state * 1103515245u + 12345u;
    }
}
