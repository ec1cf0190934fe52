#include "sim/ProgrammerSim.h"

#include <algorithm>

namespace ostra::sim {

ProgrammerSim::ProgrammerSim(const ChipInfo& chip) : target_(chip) {}

void ProgrammerSim::Reset() {
    if (watch_ != nullptr) {
        watch_->AdapterReset();
    }
    command_ = -1;
    parameters_.clear();
    target_.SetReset(false);
}

void ProgrammerSim::Emit(uint8_t byte) {
    if (!faults_.Silent) {
        output_.push_back(byte);
    }
}

std::size_t ProgrammerSim::ParameterCount() const {
    // Fixed parameter bytes, plus the data bytes whose count is a parameter itself.
    switch (command_) {
        case 'I':
            return 5;
        case 't':
            return 2;
        case 'r':
            return 3;
        case 'R':
            return 4;
        case 'S':
            return 6;
        case 'w':
            return parameters_.size() < 3 ? 4 : 4 + parameters_[2];
        case 'W':
            return parameters_.size() < 4 ? 6 : 6 + parameters_[3];
        default:
            return 0;
    }
}

void ProgrammerSim::Receive(uint8_t byte) {
    ++received_;
    if (LineDead()) {
        return;
    }
    if (command_ < 0) {
        command_ = byte;
        transcript_.AddCommand(static_cast<char>(byte));
        const bool badEcho =
            faults_.BadEcho || (faults_.BadEchoAfter && received_ > *faults_.BadEchoAfter);
        Emit(badEcho ? static_cast<uint8_t>(byte ^ 0x01) : byte);
    } else {
        parameters_.push_back(byte);
    }
    if (parameters_.size() == ParameterCount()) {
        if (watch_ != nullptr) {
            watch_->Command(static_cast<uint8_t>(command_), parameters_);
        }
        Execute();
        command_ = -1;
        parameters_.clear();
    }
    if (faults_.GarbageAfter && received_ == *faults_.GarbageAfter) {
        for (uint8_t garbage : faults_.Garbage) {
            Emit(garbage);
        }
    }
}

void ProgrammerSim::ApplyCorruption(ReadCorruption::Memory memory, uint32_t address,
                                    uint8_t* data) {
    for (ReadCorruption& corruption : corruptions_) {
        if (corruption.Target == memory && corruption.Address == address &&
            corruption.Attempts > 0) {
            --corruption.Attempts;
            data[0] ^= 0x5A;
        }
    }
}

void ProgrammerSim::EmitEepromAnswer(const std::vector<uint8_t>& data) {
    auto listed = [](const std::vector<uint64_t>& positions, uint64_t position) {
        return std::find(positions.begin(), positions.end(), position) != positions.end();
    };
    for (uint8_t byte : data) {
        const uint64_t position = eepromSent_++;
        if (listed(faults_.FlipEepromRead, position)) {
            byte ^= static_cast<uint8_t>(1u << (position % 8));
        }
        if (listed(faults_.RepeatEepromRead, position)) {
            Emit(byte);
        }
        Emit(byte);
    }
}

void ProgrammerSim::Execute() {
    const std::vector<uint8_t>& p = parameters_;
    auto address24 = [&p]() { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; };
    auto address16 = [&p]() { return (uint32_t{p[0]} << 8) | p[1]; };
    switch (command_) {
        case 'I': {
            auto answer = target_.Instruction({p[0], p[1], p[2], p[3]});
            for (uint8_t b : answer) {
                Emit(b);
            }
            break;
        }
        case 'H':
            target_.SetReset(false);
            break;
        case 'L':
            target_.SetReset(true);
            break;
        case 'E':
            target_.RestartSync();
            break;
        case 'P':
            break;
        case 'D':
            target_.SetReset(false);
            break;
        case 'V':
            Emit(version_[0]);
            Emit(version_[1]);
            break;
        case 't':
            portTimes_.push_back(static_cast<uint16_t>((p[0] << 8) | p[1]));
            break;
        case 'r': {
            std::vector<uint8_t> data(p[2]);
            target_.ReadEeprom(address16(), data.data(), data.size());
            if (!data.empty()) {
                ApplyCorruption(ReadCorruption::Memory::kEeprom, address16(), data.data());
            }
            EmitEepromAnswer(data);
            break;
        }
        case 'w':
            target_.WriteEeprom(address16(), p.data() + 4, p[2]);
            break;
        case 'R': {
            std::vector<uint8_t> data(p[3]);
            target_.ReadFlash(address24(), data.data(), data.size());
            if (!data.empty()) {
                ApplyCorruption(ReadCorruption::Memory::kFlash, address24(), data.data());
            }
            for (uint8_t b : data) {
                Emit(b);
            }
            break;
        }
        case 'W':
            if (p[4] == 4 && p[5] == 127) {
                target_.WriteFlashDirect(address24(), p.data() + 6, p[3]);
            } else if (p[4] == 0 && p[5] == 0) {
                target_.LoadPageBuffer(address24(), p.data() + 6, p[3]);
            }
            break;
        case 'S':
            target_.WritePage(address24());
            break;
        default:
            break;  // unknown commands are echoed and otherwise ignored
    }
}

}  // namespace ostra::sim
