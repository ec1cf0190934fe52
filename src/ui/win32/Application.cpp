#include "ui/win32/Application.h"

// First: it keeps windows.h from renaming the toolkit's CreateWindow.
#include "ui/win32/Win32Api.h"
// clang-format off
#include <objbase.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/CatalogPaths.h"
#include "catalog/CatalogSearch.h"
#include "forms/CatalogCaption.h"
#include "forms/CommandLine.h"
#include "forms/DemoMode.h"
#include "forms/ProgramWindows.h"
#include "platform/BuildVersion.h"
#include "platform/Console.h"
#include "platform/InstanceMessage.h"
#include "platform/PortList.h"
#include "programming/PortsByName.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunRecord.h"
#include "ui/win32/InstanceRequests.h"
#include "ui/win32/InstanceServer.h"
#include "ui/win32/MessageBoxes.h"
#include "ui/win32/SessionEndRequests.h"
#include "ui/win32/SettingsPortMemory.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Toolkit.h"

namespace ostra::ui {

namespace {

constexpr int kUsageExitCode = 2;
// A running program that does not take the code within this long is left alone.
constexpr UINT kHandOverTimeoutMs = 3000;

// A program without a console writes to the one it was started from, if any; else the text
// shows in a box.
void Tell(const std::string& text, bool failure) {
    if (::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE) {
        std::FILE* stream = std::freopen("CONOUT$", "w", failure ? stderr : stdout);
        if (stream != nullptr) {
            ::SetConsoleOutputCP(CP_UTF8);
            std::fputs(text.c_str(), stream);
            std::fflush(stream);
            return;
        }
    }
    ShowMessageBox(nullptr, failure ? forms::MessageKind::kError : forms::MessageKind::kInformation,
                   kApplicationTitle, text);
}

// True when a program is running already: it has been brought to the front and given the
// version code, if there is one.
bool HandedOver(const std::string& versionCode) {
    HWND running = ::FindWindowA(nullptr, kApplicationTitle);
    if (running == nullptr) {
        return false;
    }
    ::SetForegroundWindow(running);
    ::ShowWindow(running, SW_SHOW);
    if (!versionCode.empty()) {
        std::vector<char> bytes(versionCode.begin(), versionCode.end());
        bytes.push_back('\0');
        COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &answer);
    }
    return true;
}

std::string OwnCatalogPath() {
    const std::string self = ExecutablePath();
    const std::string folder = self.empty() ? std::string(".") : catalog::FolderOf(self);
    return catalog::CatalogPathForExecutable(folder + "/ostra");
}

int RunWindows(const forms::CommandLine& commandLine) {
    PortsByName ports;
    const bool demo = forms::DemoModeRequested();
    SettingsPortMemory settings;
    forms::DemoPortMemory demoMemory;
    const catalog::CatalogChoice catalogChoice =
        catalog::ChooseCatalog(commandLine.Catalog, catalog::CatalogPlacesFor(OwnCatalogPath()));
    forms::AppEnvironment environment{
        ports,
        demo ? static_cast<forms::PortMemory&>(demoMemory) : settings,
        forms::PortListFor(demo),
        // Null on Windows: the server's window hears of ports itself.
        WatchSerialPorts,
        catalogChoice.Path,
        commandLine.VersionCode,
        DefaultEepromBackupFolder(),
        DefaultRunRecordFile(),
        forms::CatalogNote(catalogChoice),
    };
    // Other programs find this one by the main window's whole title.
    environment.CaptionFindsProgram = true;
    SessionEndRequests sessionEnds;
    environment.Ends = &sessionEnds;

    Win32Toolkit toolkit;
    forms::ProgramWindows program(environment, toolkit);
    InstanceServer server;
    ConnectInstanceRequests(server, program);
    ConnectSystemRequests(server, program, toolkit, sessionEnds);

    program.Start();
    return toolkit.Run();
}
}  // namespace

int RunApplication(int argc, char** argv) {
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    const forms::CommandLine commandLine = forms::ParseCommandLine(arguments);
    if (!commandLine.Error.empty()) {
        Tell("ostra: " + commandLine.Error + "\nRun 'ostra --help' for more.\n", true);
        return kUsageExitCode;
    }
    if (commandLine.Help) {
        Tell(forms::CommandLineHelp(), false);
        return 0;
    }
    if (commandLine.Version) {
        Tell(BuildVersionText() + "\n", false);
        return 0;
    }
    if (HandedOver(commandLine.VersionCode)) {
        return 0;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    try {
        result = RunWindows(commandLine);
    } catch (const std::exception& failure) {
        ShowFailure(nullptr, failure.what());
    }
    ::CoUninitialize();
    return result;
}

}  // namespace ostra::ui
