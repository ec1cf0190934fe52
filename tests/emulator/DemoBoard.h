#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct avr_t;

namespace ostra::test {

// One AVR chip on simavr's core with a firmware image in its flash: what a board would do with
// it, seen on its USART0, its EEPROM and PB0.
class DemoBoard {
  public:
    // core: simavr's name of the chip ("atmega644p"); throws when simavr has no such core or the
    // image does not fit its flash.
    DemoBoard(const std::string& core, uint32_t clockHz, const std::vector<uint8_t>& flash);
    ~DemoBoard();
    DemoBoard(const DemoBoard&) = delete;
    DemoBoard& operator=(const DemoBoard&) = delete;

    void PresetEeprom(uint16_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Eeprom(uint16_t address, uint16_t size) const;
    // Where the chip starts after reset: 0, or the boot section's start when BOOTRST is set.
    void Reset(uint32_t startByteAddress);

    // Queued for the USART's input, fed as fast as the chip's receive buffer takes it.
    void Type(std::string_view text);
    // Runs until done() holds or the simulated time is over; false on a crash or time-out.
    bool RunUntil(const std::function<bool()>& done, double simulatedSeconds);
    void RunFor(double simulatedSeconds);

    const std::string& Output() const { return output_; }
    // The clock cycle at which the firmware wrote each byte of the output.
    const std::vector<uint64_t>& OutputCycles() const { return outputCycles_; }
    int Pb0Edges() const { return pb0Edges_; }

  private:
    void Feed();

    struct Release {
        void operator()(avr_t* avr) const;
    };
    std::unique_ptr<avr_t, Release> avr_;
    std::string output_;
    std::vector<uint64_t> outputCycles_;
    std::string pending_;
    bool inputFull_ = false;
    int pb0Edges_ = 0;
    int pb0Level_ = -1;
};

}  // namespace ostra::test
