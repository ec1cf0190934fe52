#include "ui/Application.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string_view>

#include "catalog/CatalogPaths.h"
#include "programming/BuildVersion.h"
#include "programming/InstanceChannel.h"
#include "programming/RunRecord.h"
#include "programming/SystemPorts.h"
#include "ui/DemoMode.h"
#include "ui/InstanceRequests.h"
#include "ui/InstanceServer.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgForm.h"
#include "ui/SettingsPortMemory.h"
#include "ui/WarningForm.h"

namespace ostra::ui {

namespace {

constexpr int kHandOverTimeoutMs = 3000;

// True when another instance has the socket: it has been asked to come to the front.
bool HandedOver(const std::string& socketPath) {
    const SendResult result =
        SendInstanceMessage(socketPath, kBringToFrontMessage, {}, kHandOverTimeoutMs);
    // A program that took the connection but is busy still runs: it must not get a twin.
    return result.Status == SendStatus::kAnswered || result.Status == SendStatus::kNoAnswer;
}

int RunWindows(QApplication& app, const std::string& socketPath) {
    SystemPorts ports;
    const bool demo = DemoModeRequested();
    SettingsPortMemory settings;
    DemoPortMemory demoMemory;
    // Read after QApplication has taken its own options out of the command line.
    const QStringList arguments = QCoreApplication::arguments();
    AppEnvironment environment{
        ports,
        demo ? static_cast<PortMemory&>(demoMemory) : settings,
        PortListFor(demo),
        catalog::CatalogPathForExecutable(QCoreApplication::applicationFilePath().toStdString()),
        arguments.size() > 1 ? arguments[1].toLocal8Bit().toStdString() : std::string(),
        DefaultEepromBackupFolder(),
        DefaultRunRecordFile(),
    };

    Forms forms;
    TWarningForm warningForm(environment, forms);
    forms.WarningForm = &warningForm;
    TMainForm mainForm(environment, forms);
    forms.MainForm = &mainForm;
    TProgForm progForm(environment, &mainForm);
    forms.ProgForm = &progForm;

    QObject::connect(&warningForm, &TWarningForm::ApplicationEndRequested, &app,
                     &QCoreApplication::quit);
    QObject::connect(&mainForm, &TMainForm::ApplicationEndRequested, &app, &QCoreApplication::quit);

    InstanceServer server;
    if (!socketPath.empty()) {
        QString error;
        if (server.Listen(QString::fromStdString(socketPath), error)) {
            ConnectInstanceRequests(server, forms);
        } else {
            std::fprintf(stderr, "ostra: other programs cannot reach this one: %s\n",
                         qPrintable(error));
        }
    }

    warningForm.show();
    app.exec();
    return 0;
}

}  // namespace

int RunApplication(int argc, char** argv) {
    // Answered before anything needs a display or another instance.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s\n", BuildVersionText().c_str());
        return 0;
    }
    std::string socketError;
    const std::string socketPath = InstanceSocketPath(socketError);
    if (socketPath.empty()) {
        std::fprintf(stderr, "ostra: no single-instance socket: %s\n", socketError.c_str());
    } else if (HandedOver(socketPath)) {
        return 0;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostra"));
    try {
        return RunWindows(app, socketPath);
    } catch (const std::exception& failure) {
        ShowFailure(nullptr, failure.what());
    }
    return 0;
}

}  // namespace ostra::ui
