#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct avr_t;

namespace ostra::emulator {

// One AVR core of simavr, executing a flash image cycle by cycle. It never waits for the wall
// clock: it runs exactly the cycles it is handed, however long its firmware sleeps. The only
// place that sees simavr itself.
class AvrCore {
  public:
    // null when simavr has no core by that name (its own names: "atmega644p").
    static std::unique_ptr<AvrCore> Make(const std::string& coreName);
    ~AvrCore();
    AvrCore(const AvrCore&) = delete;
    AvrCore& operator=(const AvrCore&) = delete;

    std::size_t FlashSize() const;
    std::size_t EepromSize() const;
    // The whole flash; an image shorter than the flash leaves the rest erased.
    void LoadFlash(const std::vector<uint8_t>& image);
    void SetEeprom(const std::vector<uint8_t>& eeprom);
    std::vector<uint8_t> Eeprom() const;

    // The clock the firmware runs on; simavr's default of 1 MHz fits no board.
    void SetFrequency(uint32_t hertz);
    uint32_t Frequency() const;
    // A reset as from the RESET pin, continuing at this byte address (a boot loader's start
    // when BOOTRST is programmed).
    void Reset(uint32_t startAddress);

    // Runs until the core has counted this many more cycles; false once the core stopped for
    // good (it crashed, or its firmware ended with interrupts off and the core asleep).
    bool Run(uint64_t cycles);
    uint64_t Cycles() const;

    // Every byte the firmware writes to USART0, as it writes it.
    void OnSerialOutput(std::function<void(uint8_t)> output);
    // Whether USART0's receiver has room for another byte (simavr's XON); bytes given while
    // it is full are lost, as on the chip.
    bool SerialInputReady() const { return inputReady_; }
    void SerialInput(uint8_t byte);

  private:
    explicit AvrCore(avr_t* avr) : avr_(avr) {}

    avr_t* avr_;
    std::function<void(uint8_t)> output_;
    bool inputReady_ = true;
};

}  // namespace ostra::emulator
