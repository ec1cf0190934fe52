#include "emulator/AvrCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// simavr's headers are C; a few lack their own guards.
extern "C" {
#include <avr_eeprom.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_io.h>
}

namespace ostra::emulator {

namespace {

// Sleep instructions pass simulated time only: the wall clock is the caller's business.
void NeverWait(avr_t*, avr_cycle_count_t) {}

avr_irq_t* UartIrq(avr_t* avr, uint32_t which) {
    return avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), static_cast<int>(which));
}

}  // namespace

std::unique_ptr<AvrCore> AvrCore::Make(const std::string& coreName) {
    avr_t* avr = avr_make_mcu_by_name(coreName.c_str());
    if (avr == nullptr) {
        return nullptr;
    }
    // simavr's messages would mix into the board's console; the caller reports what matters.
    avr->log = LOG_NONE;
    avr_init(avr);
    avr->log = LOG_NONE;
    avr->sleep = NeverWait;
    std::unique_ptr<AvrCore> core(new AvrCore(avr));
    // By default simavr copies the USART's lines to stdout and makes a firmware polling its
    // status register call usleep() while nothing arrives, which slows it a thousandfold.
    uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    if (avr_irq_t* out = UartIrq(avr, UART_IRQ_OUTPUT)) {
        avr_irq_register_notify(
            out,
            [](avr_irq_t*, uint32_t value, void* self) {
                auto* core = static_cast<AvrCore*>(self);
                if (core->output_) {
                    core->output_(static_cast<uint8_t>(value));
                }
            },
            core.get());
    }
    if (avr_irq_t* xon = UartIrq(avr, UART_IRQ_OUT_XON)) {
        avr_irq_register_notify(
            xon,
            [](avr_irq_t*, uint32_t, void* self) {
                static_cast<AvrCore*>(self)->inputReady_ = true;
            },
            core.get());
    }
    if (avr_irq_t* xoff = UartIrq(avr, UART_IRQ_OUT_XOFF)) {
        avr_irq_register_notify(
            xoff,
            [](avr_irq_t*, uint32_t, void* self) {
                static_cast<AvrCore*>(self)->inputReady_ = false;
            },
            core.get());
    }
    return core;
}

AvrCore::~AvrCore() {
    avr_terminate(avr_);
    std::free(avr_);
}

std::size_t AvrCore::FlashSize() const {
    return std::size_t{avr_->flashend} + 1;
}

std::size_t AvrCore::EepromSize() const {
    return std::size_t{avr_->e2end} + 1;
}

void AvrCore::LoadFlash(const std::vector<uint8_t>& image) {
    std::memset(avr_->flash, 0xFF, FlashSize());
    const std::size_t count = std::min(image.size(), FlashSize());
    std::memcpy(avr_->flash, image.data(), count);
    // What simavr would learn from loading code: where the program ends.
    avr_->codeend = avr_->flashend;
}

void AvrCore::SetEeprom(const std::vector<uint8_t>& eeprom) {
    std::vector<uint8_t> cells(EepromSize(), 0xFF);
    std::copy_n(eeprom.begin(), std::min(eeprom.size(), cells.size()), cells.begin());
    avr_eeprom_desc_t desc{cells.data(), 0, static_cast<uint32_t>(cells.size())};
    // simavr 1.6 answers -1 even when it has set the bytes.
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_SET, &desc);
}

std::vector<uint8_t> AvrCore::Eeprom() const {
    std::vector<uint8_t> cells(EepromSize(), 0xFF);
    avr_eeprom_desc_t desc{cells.data(), 0, static_cast<uint32_t>(cells.size())};
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_GET, &desc);
    return cells;
}

void AvrCore::SetFrequency(uint32_t hertz) {
    avr_->frequency = hertz;
}

uint32_t AvrCore::Frequency() const {
    return avr_->frequency;
}

void AvrCore::Reset(uint32_t startAddress) {
    avr_->reset_pc = startAddress;
    avr_reset(avr_);
    avr_regbit_set(avr_, avr_->reset_flags.extrf);
    inputReady_ = true;
}

bool AvrCore::Run(uint64_t cycles) {
    const avr_cycle_count_t until = avr_->cycle + cycles;
    while (avr_->cycle < until) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) {
            return false;
        }
    }
    return true;
}

uint64_t AvrCore::Cycles() const {
    return avr_->cycle;
}

void AvrCore::OnSerialOutput(std::function<void(uint8_t)> output) {
    output_ = std::move(output);
}

void AvrCore::SerialInput(uint8_t byte) {
    if (avr_irq_t* in = UartIrq(avr_, UART_IRQ_INPUT)) {
        avr_raise_irq(in, byte);
    }
}

}  // namespace ostra::emulator
