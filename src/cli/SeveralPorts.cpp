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

#include "cli/BackupFarewell.h"
#include "cli/Commands.h"
#include "cli/JsonEvents.h"
#include "cli/PortBoard.h"
#include "cli/PortResults.h"
#include "cli/ProgramSetup.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "programmer/TracingSerialPort.h"
#include "programming/ErrorText.h"
#include "programming/RecordedRun.h"

namespace ostra::cli {

namespace {

// What the runs share, each part safe for their threads.
struct SharedOutput {
    PortBoard* Board = nullptr;  // the text output; null with --json
    std::mutex JsonLock;         // one JSON line at a time on stdout
    BackupFarewell Farewell;
    bool Json = false;
};

// stderr as the C library writes it, for the control sequences that redraw the status lines.
class RawStderr : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        return c == traits_type::eof() || std::fputc(c, stderr) != EOF ? traits_type::not_eof(c)
                                                                       : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<std::size_t>(count), stderr));
    }
    int sync() override { return std::fflush(stderr); }
};

bool StopAsked(const SharedOutput& shared) {
    return InterruptRequested() || (shared.Board != nullptr && shared.Board->LogLost()) ||
           (shared.Json && !std::cout);
}

// One port's run on the status board.
class BoardRunObserver : public RunObserver {
  public:
    BoardRunObserver(SharedOutput& shared, std::size_t index, const RunParameters& parameters)
        : shared_(shared), board_(*shared.Board), index_(index), parameters_(parameters) {}

    void ClearLog() override {}
    void LogLine(const std::string& line) override { board_.Log(index_, line); }
    void ChipIdentified(const std::string& name) override { board_.Chip(index_, name); }
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        board_.Phase(index_, position, total, phase);
        return StopAsked(shared_);
    }
    bool StopWaiting() override { return StopAsked(shared_); }
    void LineWaiting(unsigned silentMs) override { board_.Waiting(index_, silentMs); }
    void BackupSaved(const std::filesystem::path& path) override {
        shared_.Farewell.Set(index_, parameters_.PortName + ": eeprom backup kept in " +
                                         Utf8FromPath(path) + "\n" +
                                         ErasedBoardAdvice(parameters_, path, false) + "\n");
    }
    void Finished(const RunResult&) override {}

  private:
    SharedOutput& shared_;
    PortBoard& board_;
    std::size_t index_;
    const RunParameters& parameters_;
};

// One port's run as JSON Lines events that carry the port.
class PortJsonObserver : public RunObserver {
  public:
    PortJsonObserver(SharedOutput& shared, JsonEvents& events, std::size_t index,
                     const std::string& port, const RecordedRun& run)
        : shared_(shared), events_(events), index_(index), port_(port), run_(run) {}

    void ClearLog() override {}
    void LogLine(const std::string& line) override { events_.Log(line); }
    void ChipIdentified(const std::string& name) override { events_.Chip(name); }
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        events_.Progress(position, total, phase);
        return StopAsked(shared_);
    }
    bool StopWaiting() override { return StopAsked(shared_); }
    void BackupSaved(const std::filesystem::path& path) override {
        // A second Ctrl-C ends the tool at once: each port's stream still ends, naming its backup.
        shared_.Farewell.Set(
            index_, JsonEvents::EndLine(JsonEnd::LinkError({kAborted, 0}), 128 + SIGINT,
                                        {{"port", port_}, {"eeprom_backup", Utf8FromPath(path)}}));
    }
    void Finished(const RunResult& result) override { EndJsonRun(events_, run_.Record(), result); }

  private:
    SharedOutput& shared_;
    JsonEvents& events_;
    std::size_t index_;
    std::string port_;
    const RecordedRun& run_;
};

// The whole run of one port, on its own thread; never throws.
BoardResult RunPort(PortOpener& systemPorts, const ProgramOptions& options, std::size_t index,
                    SharedOutput& shared, const catalog::LocaleText& locale) {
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
            shared.Board->Log(index, result.Message);
        }
    };
    try {
        std::unique_ptr<TracingPortOpener> tracing;
        if (!options.Trace.empty()) {
            tracing = std::make_unique<TracingPortOpener>(systemPorts,
                                                          options.Trace + "." + SafePortName(port));
        }
        PortOpener& ports = tracing ? static_cast<PortOpener&>(*tracing) : systemPorts;
        PreparedRun prepared = PrepareFirmware(options, port);
        if (options.Item) {
            auto item = PrepareItem(ports, options, port, false, locale);
            if (const auto* refusal = std::get_if<ItemRefusal>(&item)) {
                fail(refusal->LinkError, refusal->Message);
                result.Seconds = SecondsSince(started);
                return result;
            }
            prepared = std::get<PreparedRun>(item);
            prepared.Parameters.VerifyFuses = options.VerifyFuses;
            prepared.Parameters.EepromFrom = options.EepromFrom;
        }
        // Which board stopped where only one person at one port can tell.
        prepared.Parameters.OfferUnrestoredBackup = false;
        RecordedRun run(ports, DefaultEepromBackupFolder(), DefaultRunRecordFile());
        std::unique_ptr<RunObserver> observer;
        if (shared.Json) {
            observer = std::make_unique<PortJsonObserver>(shared, events, index, port, run);
        } else {
            observer = std::make_unique<BoardRunObserver>(shared, index, prepared.Parameters);
        }
        const RunResult outcome = run.Execute(prepared.Parameters, prepared.Origin, *observer);
        result.Ok = outcome.Outcome == RunOutcome::kSucceeded;
        result.Message = outcome.Message;
        result.Chip = run.Record().Chip;
        if (!result.Ok) {
            result.Backup = run.Record().EepromBackup;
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
    if (options.Item) {
        // A catalog that is not there is said once, before any port opens.
        if (auto problem = ItemRefusalBeforePorts(options)) {
            throw std::runtime_error(problem->Message);
        }
    }
    InstallInterruptHandler();
    SharedOutput shared{nullptr, {}, BackupFarewell(options.Ports.size()), options.Json};
    std::unique_ptr<PortBoard> board;
    if (!options.Json) {
        board = std::make_unique<PortBoard>(options.Ports, std::cout, std::cerr, StderrIsTerminal(),
                                            options.Quiet);
        shared.Board = board.get();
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
            runs.emplace_back([&, i] { results[i] = RunPort(ports, options, i, shared, locale); });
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
        board->Close();
        PrintResults(results, std::cout, std::cerr, options.Quiet);
    }
    return exitCode;
}

}  // namespace ostra::cli
