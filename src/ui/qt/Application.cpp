#include "ui/qt/Application.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogPaths.h"
#include "catalog/CatalogSearch.h"
#include "forms/CatalogCaption.h"
#include "forms/CommandLine.h"
#include "forms/DemoMode.h"
#include "forms/ProgramWindows.h"
#include "forms/SystemEndRequests.h"
#include "platform/BuildVersion.h"
#include "platform/InstanceChannel.h"
#include "programming/PortsByName.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunRecord.h"
#include "ui/qt/InstanceRequests.h"
#include "ui/qt/InstanceServer.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/Toolkit.h"
#include "ui/qt/SettingsPortMemory.h"

namespace ostra::ui {

namespace {

constexpr int kHandOverTimeoutMs = 3000;
constexpr int kUsageExitCode = 2;
constexpr int kNoDisplayExitCode = 1;
constexpr const char* kNoDisplay =
    "ostra: no display to show the windows on: ostra needs an X11 or Wayland session.\n"
    "On a terminal, ostra-cli does the same work (ostra-cli --help).\n";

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

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Without a display Qt can only give up, with advice about reinstalling; say what is missing.
// Its other messages read as they would without this handler.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(kNoDisplayExitCode);
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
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
    PortsByName ports;
    const bool demo = forms::DemoModeRequested();
    SettingsPortMemory settings;
    forms::DemoPortMemory demoMemory;
    const forms::CommandLine commandLine = forms::ParseCommandLine(ArgumentsAfterQt());
    const catalog::CatalogChoice catalogChoice = catalog::ChooseCatalog(
        commandLine.Catalog, catalog::CatalogPlacesFor(catalog::CatalogPathForExecutable(
                                 QCoreApplication::applicationFilePath().toStdString())));
    forms::AppEnvironment environment{
        ports,
        demo ? static_cast<forms::PortMemory&>(demoMemory) : settings,
        forms::PortListFor(demo),
        WatchSerialPorts,
        catalogChoice.Path,
        commandLine.VersionCode,
        DefaultEepromBackupFolder(),
        DefaultRunRecordFile(),
        forms::CatalogNote(catalogChoice),
    };
    forms::SystemEndRequests endRequests;
    environment.Ends = &endRequests;

    QtToolkit toolkit;
    QObject::connect(&toolkit, &QtToolkit::ApplicationEndRequested, &app, &QCoreApplication::quit);
    forms::ProgramWindows program(environment, toolkit);

    InstanceServer server;
    if (!socketPath.empty()) {
        QString error;
        if (server.Listen(QString::fromStdString(socketPath), error)) {
            ConnectInstanceRequests(server, program);
        } else {
            std::fprintf(stderr, "ostra: other programs cannot reach this one: %s\n",
                         qPrintable(error));
        }
    }

    program.Start();
    app.exec();
    return 0;
}

}  // namespace

int RunApplication(int argc, char** argv) {
    // Before anything else, so that --help and --version need neither a display nor the
    // running program.
    const forms::CommandLine commandLine = forms::ParseCommandLine(ArgumentsOf(argc, argv));
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "ostra: %s\nRun 'ostra --help' for more.\n",
                     commandLine.Error.c_str());
        return kUsageExitCode;
    }
    if (commandLine.Help) {
        std::fputs(forms::CommandLineHelp().c_str(), stdout);
        std::fputs("ostra needs a display: an X11 or Wayland session.\n", stdout);
        return 0;
    }
    if (commandLine.Version) {
        std::printf("%s\n", BuildVersionText().c_str());
        return 0;
    }
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return kNoDisplayExitCode;
    }

    std::string socketError;
    const std::string socketPath = InstanceSocketPath(socketError);
    if (socketPath.empty()) {
        std::fprintf(stderr, "ostra: no single-instance socket: %s\n", socketError.c_str());
    } else if (HandedOver(socketPath)) {
        return 0;
    }

    const QtMessageHandler usual = qInstallMessageHandler(NoDisplayHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(usual);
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
