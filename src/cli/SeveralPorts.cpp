// "program" with several ports: one run per port, each on its own thread with its own link,
// backup and record, exactly the run of a single port; one status line per port while they go.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <thread>

#include "cli/BackupFarewells.h"
#include "cli/Commands.h"
#include "cli/JsonEvents.h"
#include "cli/PortResults.h"
#include "cli/PortStatusLines.h"
#include "cli/ProgramOptions.h"
#include "cli/RawStderr.h"
#include "cli/RunFrontEnds.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "programmer/TracingSerialPort.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"

namespace ostra::cli {

namespace {

// What the runs share, each part safe for their threads.
struct SharedOutput {
    PortStatusLines* Lines = nullptr;  // the text output; null with --json
    std::mutex JsonLock;               // one JSON line at a time on stdout
    BackupFarewells Farewell;
    bool Json = false;
};

bool StopAsked(const SharedOutput& shared) {
    return InterruptRequested() || (shared.Lines != nullptr && shared.Lines->LogLost()) ||
           (shared.Json && !std::cout);
}

// The whole run of one port, on its own thread; never throws.
BoardResult RunPort(PortOpener& systemPorts, const ProgramOptions& options, const OpenedItem* item,
                    RunLedgers& ledgers, std::size_t index, SharedOutput& shared,
                    const catalog::LocaleText& locale) {
    const std::string& port = options.Ports[index];
    const auto started = std::chrono::steady_clock::now();
    BoardResult result;
    result.Port = port;
    JsonEvents events(std::cout, port, shared.JsonLock);
    auto fail = [&](const std::optional<EProgError>& error, const std::string& message) {
        result.Message = error ? ErrorText(error->Code) : message;
        if (shared.Json) {
            events.End(error ? JsonEnd::LinkError(*error) : JsonEnd::Failure(message),
                       kExitFailure);
        } else {
            shared.Lines->Log(index, result.Message);
        }
    };
    try {
        std::unique_ptr<TracingPortOpener> tracing;
        if (!options.Trace.empty()) {
            tracing = std::make_unique<TracingPortOpener>(systemPorts,
                                                          options.Trace + "." + SafePortName(port));
        }
        PortOpener& ports = tracing ? static_cast<PortOpener&>(*tracing) : systemPorts;
        auto prepared = PrepareForPort(ports, options, item, port, false, locale);
        if (const auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
            fail(refusal->LinkError, refusal->Message);
            result.Seconds = SecondsSince(started);
            return result;
        }
        RunRequest& request = std::get<RunRequest>(prepared);
        // Which board stopped where only one person at one port can tell.
        request.Parameters.OfferUnrestoredBackup = false;
        const auto stop = [&shared] { return StopAsked(shared); };
        const auto farewell = [&shared, index](const std::string& text) {
            shared.Farewell.Set(index, text);
        };
        std::unique_ptr<RunFrontEnd> frontEnd;
        if (shared.Json) {
            frontEnd = std::make_unique<JsonFrontEnd>(events, request, stop, farewell, port);
        } else {
            frontEnd = std::make_unique<StatusLinesFrontEnd>(*shared.Lines, index, request, stop,
                                                             farewell);
        }
        const RunReport report =
            ExecuteKeptRun(ports, DefaultEepromBackupFolder(), ledgers, options.Keeping,
                           DefaultRunRecordFile(), request, *frontEnd);
        result.Ok = report.Succeeded();
        result.Message = report.Message;
        result.Chip = report.Chip;
        if (!result.Ok) {
            result.Backup = Utf8FromPath(report.Eeprom.Backup);
        }
    } catch (const std::exception& error) {
        fail(std::nullopt, error.what());
    }
    result.Seconds = SecondsSince(started);
    return result;
}

}  // namespace

int ProgramSeveralPorts(PortOpener& ports, const ProgramOptions& options) {
    if (!options.EepromFrom.empty()) {
        throw std::runtime_error("--eeprom-from is for one board: give one --port");
    }
    if (options.NewSerial) {
        throw std::runtime_error("--new-serial is for one board: give one --port");
    }
    std::optional<OpenedItem> item;
    if (options.Item) {
        // A catalog that is not there is said once, before any port opens.
        auto opened = OpenItem(options);
        if (const auto* refusal = std::get_if<ItemRefusal>(&opened)) {
            throw std::runtime_error(refusal->Message);
        }
        item = std::move(std::get<OpenedItem>(opened));
    }
    const std::unique_ptr<RunLedgers> firmwareLedgers = item ? nullptr : MakeRunLedgers(options);
    RunLedgers& ledgers = item ? *item->Ledgers : *firmwareLedgers;
    InstallInterruptHandler();
    SharedOutput shared{nullptr, {}, BackupFarewells(options.Ports.size()), options.Json};
    std::unique_ptr<PortStatusLines> lines;
    RawStderr rawStderrBuffer;
    std::ostream rawStderr(&rawStderrBuffer);
    if (!options.Json) {
        // The redraws' control sequences reach the terminal as they are; the lines escape
        // what they show from outside (port and chip names) themselves.
        lines = std::make_unique<PortStatusLines>(options.Ports, std::cout, rawStderr,
                                                  StderrIsTerminal(), options.Quiet);
        shared.Lines = lines.get();
    } else {
        SetInterruptFarewell("");
    }

    // Made once, before the threads: the C library locks its locale loading where the thread
    // checker cannot see it, and once is enough.
    const auto locale = catalog::LocaleText::FromEnvironment();
    std::vector<BoardResult> results(options.Ports.size());
    {
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < options.Ports.size(); ++i) {
            runs.emplace_back([&, i] {
                results[i] =
                    RunPort(ports, options, item ? &*item : nullptr, ledgers, i, shared, locale);
            });
        }
        for (std::thread& run : runs) {
            run.join();
        }
    }

    const bool allProgrammed =
        std::all_of(results.begin(), results.end(), [](const BoardResult& r) { return r.Ok; });
    const int exitCode = allProgrammed ? kExitOk : kExitFailure;
    if (options.Json) {
        JsonEvents(std::cout).Event("summary", SummaryFields(results, exitCode));
    } else {
        lines->Close();
        PrintResults(results, std::cout, std::cerr, options.Quiet);
    }
    return exitCode;
}

}  // namespace ostra::cli
