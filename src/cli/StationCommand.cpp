// "station": a production line's programming station. On each port it waits for a board whose
// chip answers, programs it, waits until the board is taken away, and starts again.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/BackupFarewell.h"
#include "cli/Commands.h"
#include "cli/KeptPort.h"
#include "cli/LedgerOption.h"
#include "cli/PortResults.h"
#include "cli/ProgramOptions.h"
#include "cli/RunFrontEnds.h"
#include "platform/Interrupt.h"
#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammerQueries.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"

namespace ostra::cli {

namespace {

// Between two tries on a port: each try (the adapter's reset and its programming-mode tries)
// takes about 0.8 s, so the adapter is busy less than half the time while nothing happens.
constexpr std::chrono::milliseconds kTryPause{1000};
// After a board's run the line is closed this long before the first look for its removal: a
// line closed and opened again at once may not be seen closed at all.
constexpr std::chrono::milliseconds kClosedPause{50};
constexpr std::chrono::milliseconds kStopPoll{50};

struct StationOptions {
    ProgramOptions Program;
    int Boards = 0;  // 0: until Ctrl-C
};

// What the ports share: the count of boards, the output, the farewell.
class Station {
  public:
    Station(const StationOptions& options, const OpenedItem& item)
        : options_(options), item_(item), farewell_(options.Program.Ports.size()) {}

    bool Stopped() const {
        return InterruptRequested() || (options_.Boards > 0 && finished_ >= options_.Boards);
    }
    // A board was found: whether it is one of the K to try.
    bool Claim() { return options_.Boards == 0 || claimed_.fetch_add(1) < options_.Boards; }
    void Report(const BoardResult& result) {
        const std::lock_guard<std::mutex> hold(lock_);
        (result.Ok ? programmed_ : failed_) += 1;
        std::cout << BoardLine(result) << std::endl;
        ++finished_;
    }
    BackupFarewell& Farewell() { return farewell_; }
    const catalog::LocaleText& Locale() const { return locale_; }
    const OpenedItem& Item() const { return item_; }
    int Programmed() const { return programmed_; }
    int Failed() const { return failed_; }

    // Waits this long, or less when the station stops.
    void Pause(std::chrono::milliseconds wait) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!Stopped() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(kStopPoll);
        }
    }

  private:
    static std::string BoardLine(const BoardResult& result) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", result.Seconds);
        std::string line = LocalDateTimeText(std::time(nullptr)) + "  " + result.Port + "  " +
                           (result.Chip.empty() ? "-" : result.Chip) + "  " +
                           (result.Ok ? "programmed" : "failed") + "  " + seconds;
        if (!result.Ok) {
            line += "  " + result.Message;
            if (!result.Backup.empty()) {
                line += "; eeprom backup kept in " + result.Backup;
            }
        }
        return line;
    }

    const StationOptions& options_;
    const OpenedItem& item_;
    BackupFarewell farewell_;
    // Made once, before the ports' threads: the C library locks its locale loading where the
    // thread checker cannot see it, and once is enough.
    const catalog::LocaleText locale_ = catalog::LocaleText::FromEnvironment();
    std::mutex lock_;
    std::atomic<int> claimed_{0};
    std::atomic<int> finished_{0};
    int programmed_ = 0;
    int failed_ = 0;
};

// A board's run, told nothing but where its EEPROM is kept.
class StationFrontEnd : public RunFrontEnd {
  public:
    StationFrontEnd(Station& station, std::size_t index, const RunRequest& request)
        : station_(station), index_(index), request_(request) {}
    void Hear(const RunEvent& event) override {
        if (const auto* saved = std::get_if<run_event::BackupSaved>(&event)) {
            station_.Farewell().Set(index_, PortFarewell(request_, saved->Backup));
        }
    }
    bool StopRequested() override { return InterruptRequested(); }

  private:
    Station& station_;
    std::size_t index_;
    const RunRequest& request_;
};

// Whether a chip answered: a chip of a signature the table lacks is a board all the same.
bool ChipAnswered(const QueryResult& query) {
    return query.Succeeded() || query.Error->Code == kUnknownChip;
}

BoardResult ProgramBoard(KeptPort& port, const StationOptions& options, std::size_t index,
                         const std::string& chip, Station& station) {
    const auto started = std::chrono::steady_clock::now();
    BoardResult result;
    result.Port = options.Program.Ports[index];
    result.Chip = chip;
    try {
        auto prepared =
            PrepareForChip(options.Program, station.Item(), result.Port, chip, station.Locale());
        if (const auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
            result.Message = refusal->Message.empty() ? ErrorText(kUnknownChip) : refusal->Message;
        } else {
            RunRequest& request = std::get<RunRequest>(prepared);
            request.Parameters.OfferUnrestoredBackup = false;
            // The line stays open from the board's try through its run.
            request.OpenLine = &port;
            ProgrammingRun run(port, DefaultEepromBackupFolder());
            const std::unique_ptr<RunStore> serials = SerialStoreFor(&station.Item());
            if (serials) {
                run.AddStore(*serials);
            }
            RunJournal journal(DefaultRunRecordFile());
            run.AddStore(journal);
            StationFrontEnd frontEnd(station, index, request);
            const RunReport report = run.Execute(request, frontEnd);
            result.Ok = report.Succeeded();
            result.Message = report.Message;
            if (!result.Ok) {
                result.Backup = Utf8FromPath(report.Eeprom.Backup);
            }
        }
    } catch (const std::exception& error) {
        result.Message = error.what();
    }
    station.Farewell().Set(index, "");
    result.Seconds = SecondsSince(started);
    return result;
}

void ServePort(PortOpener& ports, const StationOptions& options, std::size_t index,
               Station& station) {
    const std::string& name = options.Program.Ports[index];
    KeptPort port(ports);
    std::string lastProblem;
    while (!station.Stopped()) {
        // A board arrives: its chip answers. The line stays open from here to its run.
        QueryResult query = QueryChipType(port, name);
        if (!ChipAnswered(query)) {
            if (query.Error->Code == kPortNotAvailable || query.Error->Code == kPortInUse ||
                query.Error->Code == kSerialPortError) {
                // Said once, not at every try; the port may come back.
                const std::string problem = ErrorText(query.Error->Code);
                if (problem != lastProblem) {
                    std::cerr << name << ": " << problem << std::endl;
                    lastProblem = problem;
                }
                port.Release();
            }
            station.Pause(kTryPause);
            continue;
        }
        lastProblem.clear();
        if (!station.Claim()) {
            return;
        }
        station.Report(ProgramBoard(port, options, index, query.Text, station));
        // Never the same board twice: wait until its chip no longer answers.
        port.Release();
        station.Pause(kClosedPause);
        while (!station.Stopped() && ChipAnswered(QueryChipType(port, name))) {
            station.Pause(kTryPause);
        }
    }
}

int RunStation(PortOpener& ports, const StationOptions& options) {
    auto opened = OpenItem(options.Program);
    if (const auto* refusal = std::get_if<ItemRefusal>(&opened)) {
        std::cerr << refusal->Message << '\n';
        return kExitFailure;
    }
    InstallInterruptHandler();
    SetInterruptFarewell("");
    Station station(options, std::get<OpenedItem>(opened));
    {
        std::vector<std::thread> servers;
        for (std::size_t i = 0; i < options.Program.Ports.size(); ++i) {
            servers.emplace_back([&, i] { ServePort(ports, options, i, station); });
        }
        for (std::thread& server : servers) {
            server.join();
        }
    }
    std::cout << station.Programmed() << " programmed, " << station.Failed() << " failed"
              << std::endl;
    return station.Failed() == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void AddStationCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<StationOptions>();
    CLI::App* station = app.add_subcommand(
        "station",
        "Program board after board: on each port wait for a board, program it with the item, "
        "wait until it is taken away");
    AddPortsOption(station, options->Program.Ports);
    station
        ->add_option("--item,-i", options->Program.Item,
                     "Catalog item to program, with the variant of each board's chip")
        ->required();
    station->add_option("--catalog", options->Program.Catalog,
                        "Catalog file (default: as for the catalog command)");
    AddLedgerOption(station, options->Program.Ledger);
    station
        ->add_option("--boards", options->Boards,
                     "Stop after this many boards tried on all ports together (default: until "
                     "Ctrl-C)")
        ->check(CLI::PositiveNumber);
    station->callback([&context, options]() {
        if (const auto twice = PortGivenTwice(options->Program.Ports)) {
            std::cerr << "station: port " << *twice << " given twice\n";
            context.ExitCode = kExitUsage;
            return;
        }
        try {
            context.ExitCode = RunStation(context.Ports, *options);
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
            context.ExitCode = kExitFailure;
        }
    });
}

}  // namespace ostra::cli
