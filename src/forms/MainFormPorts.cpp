// The main window's port box: the machine's ports with what they are, the choice among them,
// and the list following adapters as they are plugged in and pulled out.
#include "forms/MainForm.h"
#include "programming/PortsByName.h"
#include "sim/SimSerialPort.h"

namespace ostra::forms {

namespace {

std::string PortTip(const SerialPortInfo& port) {
    std::string tip;
    for (const std::string& line : {PortDescription(port), port.StablePath}) {
        if (!line.empty()) {
            tip += (tip.empty() ? "" : "\n") + line;
        }
    }
    return tip;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A port that is not listed and still worth keeping as the user gave it: the simulator, or a
// device that is there (looked at, never opened).
bool KeptUnlisted(const std::string& name) {
    return sim::SimulatorBank::IsSimulatorName(name) || PortsByName::IsDevicePresent(name);
}

}  // namespace

void TMainForm::ListSerialPorts() {
    ports_ = environment_.ListPorts ? environment_.ListPorts() : std::vector<SerialPortInfo>{};
    std::vector<ComboEntry> entries;
    for (const SerialPortInfo& port : ports_) {
        entries.push_back({port.Name, PortDescription(port), PortTip(port)});
    }
    Window().SetEntries(PortBox, entries);
}

std::optional<std::size_t> TMainForm::PortIndex(const std::string& name) const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (EqualIgnoringAsciiCase(ports_[i].Name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

// The wanted port when it is listed, the simulator or a device on the machine; else the only
// USB adapter, else the first port; else nothing at all.
void TMainForm::SelectPort(const std::string& wanted) {
    if (const auto index = PortIndex(wanted)) {
        Window().ChooseEntry(PortBox, index, ports_[*index].Name);
    } else if (KeptUnlisted(wanted)) {
        Window().ChooseEntry(PortBox, std::nullopt, wanted);
    } else if (const auto choice = DefaultPortChoice(ports_)) {
        Window().ChooseEntry(PortBox, choice, ports_[*choice].Name);
    } else {
        Window().ChooseEntry(PortBox, std::nullopt, "");
    }
    ShowPortTip();
}

void TMainForm::PortsChanged() {
    const std::string current = Window().Text(PortBox);
    // A name the user typed (a path, the simulator) stays as typed whatever comes or goes.
    const bool typed = !current.empty() && !PortIndex(current);
    ListSerialPorts();
    if (typed) {
        Window().ChooseEntry(PortBox, std::nullopt, current);
        ShowPortTip();
    } else {
        SelectPort(current);
    }
}

void TMainForm::ShowPortTip() {
    const auto index = PortIndex(Window().Text(PortBox));
    Window().SetToolTip(PortBox, index ? PortTip(ports_[*index]) : std::string());
}

}  // namespace ostra::forms
