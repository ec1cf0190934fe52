// simavr (GPL-3.0-or-later) is linked by these tests and ostra-sim only, never by the programs.
#include "emulator/DemoBoard.h"

#include <cstdlib>
#include <stdexcept>

extern "C" {
#include <avr_eeprom.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_irq.h>
#include <sim_time.h>
}

namespace ostra::test {

namespace {

avr_irq_t* UartIrq(avr_t* avr, int which) {
    return avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), which);
}

}  // namespace

// avr_terminate shuts the core down but leaves the struct itself, so free has to follow it, in
// this order.
void DemoBoard::Release::operator()(avr_t* avr) const {
    avr_terminate(avr);
    std::free(avr);
}

DemoBoard::DemoBoard(const std::string& core, uint32_t clockHz, const std::vector<uint8_t>& flash)
    : avr_(avr_make_mcu_by_name(core.c_str())) {
    // A throw from here on leaks nothing: avr_ is already built, and it releases the core if there
    // is one.
    if (!avr_) {
        throw std::runtime_error("simavr has no core " + core);
    }
    avr_t* avr = avr_.get();
    avr_init(avr);
    avr->log = LOG_ERROR;
    // An image without an ELF header says nothing of its clock.
    avr->frequency = clockHz;
    // flashend is the address of the last byte, so the size is one more: 0xFFFF means 65536 bytes.
    if (flash.size() > avr->flashend + 1u) {
        throw std::runtime_error("the image does not fit the " + core + "'s flash");
    }
    avr_loadcode(avr, const_cast<uint8_t*>(flash.data()), static_cast<uint32_t>(flash.size()), 0);
    // Without this, firmware that polls the USART makes simavr sleep a microsecond per poll.
    uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(
        UartIrq(avr, UART_IRQ_OUTPUT),
        [](avr_irq_t*, uint32_t byte, void* param) {
            // simavr takes plain C callbacks, so the lambdas capture nothing and get the board
            // through param. Both vectors grow together: entry i of outputCycles_ belongs to
            // character i of output_.
            auto* board = static_cast<DemoBoard*>(param);
            board->output_.push_back(static_cast<char>(byte));
            board->outputCycles_.push_back(board->avr_->cycle);
        },
        this);
    avr_irq_register_notify(
        UartIrq(avr, UART_IRQ_OUT_XOFF),
        [](avr_irq_t*, uint32_t, void* param) {
            static_cast<DemoBoard*>(param)->inputFull_ = true;
        },
        this);
    avr_irq_register_notify(
        UartIrq(avr, UART_IRQ_OUT_XON),
        [](avr_irq_t*, uint32_t, void* param) {
            static_cast<DemoBoard*>(param)->inputFull_ = false;
        },
        this);
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN0),
        [](avr_irq_t*, uint32_t level, void* param) {
            auto* board = static_cast<DemoBoard*>(param);
            const int now = level != 0 ? 1 : 0;
            // The first level only sets the starting point, as pb0Level_ is -1 until then. Levels
            // 0, 1, 1, 0 count as two edges.
            if (board->pb0Level_ >= 0 && now != board->pb0Level_) {
                ++board->pb0Edges_;
            }
            board->pb0Level_ = now;
        },
        this);
}

DemoBoard::~DemoBoard() = default;

void DemoBoard::PresetEeprom(uint16_t address, const std::vector<uint8_t>& bytes) {
    // The descriptor wants a pointer to writable bytes, which a const vector does not give.
    std::vector<uint8_t> copy = bytes;
    avr_eeprom_desc_t desc{copy.data(), address, static_cast<uint32_t>(copy.size())};
    // simavr 1.6 reports -1 even when it has set the bytes: Eeprom() shows what it did.
    avr_ioctl(avr_.get(), AVR_IOCTL_EEPROM_SET, &desc);
}

std::vector<uint8_t> DemoBoard::Eeprom(uint16_t address, uint16_t size) const {
    std::vector<uint8_t> bytes(size);
    avr_eeprom_desc_t desc{bytes.data(), address, size};
    avr_ioctl(avr_.get(), AVR_IOCTL_EEPROM_GET, &desc);
    // Depending on the version, simavr copies the bytes or points at its own.
    if (desc.ee != bytes.data()) {
        bytes.assign(desc.ee, desc.ee + size);
    }
    return bytes;
}

void DemoBoard::Reset(uint32_t startByteAddress) {
    // Set before avr_reset, which starts the core at this address. Output and queued input are
    // kept through a reset.
    avr_->reset_pc = startByteAddress;
    avr_reset(avr_.get());
}

// Only queues the text; it reaches the chip while RunUntil or RunFor runs.
void DemoBoard::Type(std::string_view text) {
    pending_ += text;
}

void DemoBoard::Feed() {
    // Raising the interrupt can call the XOFF callback at once, so inputFull_ is checked again
    // before each byte. What does not fit stays queued for the next call.
    while (!pending_.empty() && !inputFull_) {
        const auto byte = static_cast<uint8_t>(pending_.front());
        pending_.erase(0, 1);
        avr_raise_irq(UartIrq(avr_.get(), UART_IRQ_INPUT), byte);
    }
}

bool DemoBoard::RunUntil(const std::function<bool()>& done, double simulatedSeconds) {
    avr_t* avr = avr_.get();
    // The limit counts from the present cycle: 0.5 seconds at 8 MHz allow 4,000,000 more cycles.
    // If done() already holds, nothing runs.
    const avr_cycle_count_t end =
        avr->cycle + static_cast<avr_cycle_count_t>(simulatedSeconds * avr->frequency);
    while (!done()) {
        if (avr->cycle >= end) {
            return false;
        }
        Feed();
        const int state = avr_run(avr);
        if (state == cpu_Done || state == cpu_Crashed) {
            return false;
        }
    }
    return true;
}

void DemoBoard::RunFor(double simulatedSeconds) {
    // The condition never holds, so the run ends with the time, or sooner if the core stops.
    RunUntil([] { return false; }, simulatedSeconds);
}

}  // namespace ostra::test
