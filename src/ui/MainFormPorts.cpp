// The main window's port box: the machine's ports with what they are, the choice among them,
// and the list following adapters as they are plugged in and pulled out.
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "programming/SystemPorts.h"
#include "ui/MainForm.h"
#include "ui/UiText.h"

namespace ostra::ui {

namespace {

QString PortTip(const SerialPortInfo& port) {
    QStringList lines;
    for (const std::string& line : {PortDescription(port), port.StablePath}) {
        if (!line.empty()) {
            lines << QString::fromStdString(line);
        }
    }
    return lines.join('\n');
}

}  // namespace

void TMainForm::ListSerialPorts() {
    ports_ = environment_.ListPorts ? environment_.ListPorts() : std::vector<SerialPortInfo>{};
    auto* model = static_cast<QStandardItemModel*>(PortBox->model());
    const QSignalBlocker quiet(PortBox);
    model->removeRows(0, model->rowCount());
    for (const SerialPortInfo& port : ports_) {
        auto* name = new QStandardItem(QString::fromStdString(port.Name));
        auto* description = new QStandardItem(QString::fromStdString(PortDescription(port)));
        name->setToolTip(PortTip(port));
        description->setToolTip(PortTip(port));
        model->appendRow({name, description});
    }
}

int TMainForm::PortIndex(const QString& name) const {
    for (int i = 0; i < PortBox->count(); ++i) {
        if (PortBox->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// The wanted port when it is listed or is a device on the machine; else the only USB adapter,
// else the first port; else nothing at all.
void TMainForm::SelectPort(const QString& wanted) {
    const int index = PortIndex(wanted);
    if (index >= 0) {
        PortBox->setCurrentIndex(index);
    } else if (SystemPorts::IsDevicePresent(ToCore(wanted))) {
        PortBox->setCurrentIndex(-1);
        PortBox->setEditText(wanted);
    } else if (const auto choice = DefaultPortChoice(ports_)) {
        PortBox->setCurrentIndex(static_cast<int>(*choice));
    } else {
        PortBox->setCurrentIndex(-1);
        PortBox->setEditText(QString());
    }
    ShowPortTip();
}

void TMainForm::PortsChanged() {
    const QString current = PortBox->currentText();
    // A name the user typed (a path, the simulator) stays as typed whatever comes or goes.
    const bool typed = !current.isEmpty() && PortIndex(current) < 0;
    ListSerialPorts();
    if (typed) {
        PortBox->setCurrentIndex(-1);
        PortBox->setEditText(current);
        ShowPortTip();
    } else {
        SelectPort(current);
    }
}

void TMainForm::ShowPortTip() {
    const int index = PortIndex(PortBox->currentText());
    PortBox->setToolTip(index >= 0 ? PortTip(ports_[static_cast<std::size_t>(index)]) : QString());
}

}  // namespace ostra::ui
