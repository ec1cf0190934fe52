#include "ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogPaths.h"
#include "catalog/CatalogSearch.h"
#include "platform/BuildVersion.h"
#include "platform/InstanceChannel.h"
#include "programming/RunRecord.h"
#include "programming/SystemPorts.h"
#include "ui/CatalogCaption.h"
#include "ui/CommandLine.h"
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
constexpr int kUsageExitCode = 2;

// True when another instance has the socket: it has been asked to come to the front.
bool HandedOver(const std::string& socketPath) {
    const SendResult result =
        SendInstanceMessage(socketPath, kBringToFrontMessage, {}, kHandOverTimeoutMs);
    // A program that took the connection but is busy still runs: it must not get a twin.
    return result.Status == SendStatus::kAnswered || result.Status == SendStatus::kNoAnswer;
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

// The arguments that QApplication has left: its own options are taken out.
std::vector<std::string> ArgumentsAfterQt() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toLocal8Bit().toStdString());
    }
    return arguments;
}

int RunWindows(QApplication& app, const std::string& socketPath) {
    SystemPorts ports;
    const bool demo = DemoModeRequested();
    SettingsPortMemory settings;
    DemoPortMemory demoMemory;
    const CommandLine commandLine = ParseCommandLine(ArgumentsAfterQt());
    const catalog::CatalogChoice catalogChoice = catalog::ChooseCatalog(
        commandLine.Catalog, catalog::CatalogPlacesFor(catalog::CatalogPathForExecutable(
                                 QCoreApplication::applicationFilePath().toStdString())));
    AppEnvironment environment{
        ports,
        demo ? static_cast<PortMemory&>(demoMemory) : settings,
        PortListFor(demo),
        WatchSerialPorts,
        catalogChoice.Path,
        commandLine.VersionCode,
        DefaultEepromBackupFolder(),
        DefaultRunRecordFile(),
        CatalogNote(catalogChoice),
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

    // Before anything else, so that --help needs neither a display nor the running program.
    const CommandLine commandLine = ParseCommandLine(ArgumentsOf(argc, argv));
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "ostra: %s\nRun 'ostra --help' for more.\n",
                     commandLine.Error.c_str());
        return kUsageExitCode;
    }
    if (commandLine.Help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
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
    // The installed desktop entry and icon carry this name; the desktop matches the windows to
    // them by it, and the window icon comes from the icon theme when the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.brelo.Ostra"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("de.brelo.Ostra")));
    try {
        return RunWindows(app, socketPath);
    } catch (const std::exception& failure) {
        ShowFailure(nullptr, failure.what());
    }
    return 0;
}

}  // namespace ostra::ui
