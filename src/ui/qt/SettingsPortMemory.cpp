#include "ui/qt/SettingsPortMemory.h"

#include <QSettings>
#include <QString>

namespace ostra::ui {

namespace {

constexpr const char* kOrganisation = "BRELO";
constexpr const char* kApplication = "KD-Programmer";
constexpr const char* kPortValue = "ComPort";

}  // namespace

std::string SettingsPortMemory::Read() {
    const QSettings settings(kOrganisation, kApplication);
    return settings.value(kPortValue).toString().toStdString();
}

void SettingsPortMemory::Write(const std::string& port) {
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(kPortValue, QString::fromStdString(port));
    // A failure leaves the port unremembered; the window closes all the same.
    settings.sync();
}

}  // namespace ostra::ui
