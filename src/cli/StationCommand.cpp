// "station": a production line's programming station. On each port it waits for a board whose
// chip answers, programs it, shows PASS or FAIL until the board is taken off, and starts again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/BackupFarewells.h"
#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "cli/KeptPort.h"
#include "cli/LedgerOption.h"
#include "cli/PortResults.h"
#include "cli/ProgramOptions.h"
#include "cli/RawStderr.h"
#include "cli/RunFrontEnds.h"
#include "cli/Station.h"
#include "cli/StationView.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "programming/BoardPresence.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammerQueries.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "programming/RunRecord.h"

namespace ostra::cli {

namespace {

// Between two tries on a port: each try (the adapter's reset and its programming-mode tries)
// takes about 0.8 s, so the adapter is busy less than half the time while nothing happens.
constexpr unsigned kTryPauseMs = 1000;
// Between two tries on a board whose run failed: short, since the board may be gone for no
// longer than the operator's hands take to put the next one on.
constexpr unsigned kGoneTryPauseMs = 200;
// A station's wait is cut into slices this long, so that it ends soon after the station does.
constexpr unsigned kStopPollMs = 50;
// While the shared database does not answer, a port asks again after a pause that doubles from
// the first to the longest: the line goes on within seconds of the database's return, and a try
// costs the server one connection.
constexpr unsigned kDatabaseRetryFirstMs = 1000;
constexpr unsigned kDatabaseRetryLongestMs = 4000;

// What the ports share: the count of boards, the view, the farewell.
class Station {
  public:
    Station(const StationOptions& options, const OpenedItem& item, StationView& view)
        : options_(options), item_(item), view_(view), farewell_(options.Program.Ports.size()) {}

    // The boards asked for are done: each port ends what it is at.
    bool Done() const { return options_.Boards > 0 && finished_ >= options_.Boards; }
    // The station stops, or this port gives up.
    bool Stopped(std::size_t index) const {
        return InterruptRequested() || Done() || (options_.GiveUp && options_.GiveUp(index));
    }
    // A board was found: whether it is one of the K to try.
    bool Claim() { return options_.Boards == 0 || claimed_.fetch_add(1) < options_.Boards; }
    void Finished(const BoardResult& result, const std::string& serial) {
        view_.Finished(result, serial);
        ++finished_;
    }
    StationView& View() { return view_; }
    BackupFarewells& Farewell() { return farewell_; }
    const catalog::LocaleText& Locale() const { return locale_; }
    const OpenedItem& Item() const { return item_; }
    const StationOptions& Options() const { return options_; }

    // Waits this long, or less when the station stops: on the port's clock while it is open,
    // else on the wall clock.
    void Pause(KeptPort& port, std::size_t index, unsigned milliseconds) const {
        for (unsigned waited = 0; waited < milliseconds && !Stopped(index); waited += kStopPollMs) {
            if (!port.Sleep(kStopPollMs)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
            }
        }
    }

  private:
    const StationOptions& options_;
    const OpenedItem& item_;
    StationView& view_;
    BackupFarewells farewell_;
    // Made once, before the ports' threads: the C library locks its locale loading where the
    // thread checker cannot see it, and once is enough.
    const catalog::LocaleText locale_ = catalog::LocaleText::FromEnvironment();
    std::atomic<int> claimed_{0};
    std::atomic<int> finished_{0};
};

// A board's run, shown on its port's line; told where its EEPROM is kept.
class StationFrontEnd : public RunFrontEnd {
  public:
    StationFrontEnd(Station& station, std::size_t index, const RunRequest& request)
        : station_(station), index_(index), request_(request) {}
    void Hear(const RunEvent& event) override {
        if (const auto* saved = std::get_if<run_event::BackupSaved>(&event)) {
            station_.Farewell().Set(index_, PortFarewell(request_, saved->Backup));
        } else if (const auto* chip = std::get_if<run_event::ChipFound>(&event)) {
            station_.View().Chip(index_, chip->Name);
        } else if (const auto* progress = std::get_if<run_event::Progress>(&event)) {
            station_.View().Progress(index_, progress->Position, progress->Total, progress->Phase);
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

bool IsPortProblem(const QueryResult& query) {
    const int32_t code = query.Error->Code;
    return code == kPortNotAvailable || code == kPortInUse || code == kSerialPortError;
}

BoardResult ProgramBoard(KeptPort& port, const StationOptions& options, std::size_t index,
                         const std::string& chip, Station& station, std::string& serial) {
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
            // The line stays open from the board's try through its run and its removal.
            request.OpenLine = &port;
            StationFrontEnd frontEnd(station, index, request);
            const RunReport report =
                ExecuteKeptRun(port, options.BackupFolder, *station.Item().Ledgers,
                               options.Program.Keeping, options.RecordFile, request, frontEnd);
            result.Ok = report.Succeeded();
            result.Message = report.Message;
            serial = report.Serial;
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

// A programmed board stays in programming mode under watch until it is taken off; PASS shows
// once it has answered as itself after its run.
void WatchProgrammedBoard(KeptPort& port, std::size_t index, const std::string& chipName,
                          const std::string& serial, Station& station) {
    const ChipInfo* chip = FindChipByName(chipName);
    if (chip == nullptr) {
        return;
    }
    bool seen = false;
    WatchUntilBoardGone(
        port, station.Options().Program.Ports[index], *chip,
        [&] {
            seen = true;
            station.View().Pass(index, serial);
        },
        // The last board of the station is seen with its PASS before the station ends.
        [&] {
            const auto& giveUp = station.Options().GiveUp;
            return InterruptRequested() || (seen && station.Done()) || (giveUp && giveUp(index));
        });
}

// A board whose run failed counts as gone only once no chip enters programming mode: its
// memories may be anything, and the chip may answer again after a bad moment.
void WaitForNoChip(KeptPort& port, std::size_t index, Station& station) {
    const std::string& name = station.Options().Program.Ports[index];
    while (!station.Stopped(index)) {
        const QueryResult query = QueryChipType(port, name);
        if (!query.Succeeded() && query.Error->Code == kProgrammingModeFailed) {
            return;
        }
        if (!query.Succeeded() && IsPortProblem(query)) {
            port.Release();
        }
        station.Pause(port, index, kGoneTryPauseMs);
    }
}

void ServePort(PortOpener& ports, std::size_t index, Station& station) {
    const std::string& name = station.Options().Program.Ports[index];
    KeptPort port(ports);
    std::string lastProblem;
    std::string databaseProblem;
    unsigned databaseRetryMs = kDatabaseRetryFirstMs;
    const bool needsDatabase =
        station.Item().Shared != nullptr && station.Options().Program.Offline != "lease";
    while (!station.Stopped(index)) {
        // No new board while the database, which must confirm its number, does not answer.
        // Why is said once, not at every try, and the port's line says what it waits for.
        if (needsDatabase) {
            if (const std::optional<std::string> down = station.Item().Shared->Unreachable()) {
                if (*down != databaseProblem) {
                    station.View().Note(index, "waiting for the database: " + *down);
                    databaseProblem = *down;
                }
                station.View().WaitingForDatabase(index);
                station.Pause(port, index, databaseRetryMs);
                databaseRetryMs = std::min(databaseRetryMs * 2, kDatabaseRetryLongestMs);
                continue;
            }
            if (!databaseProblem.empty()) {
                station.View().Waiting(index);  // it answers again
                databaseProblem.clear();
                databaseRetryMs = kDatabaseRetryFirstMs;
            }
        }
        // A board arrives: its chip answers. The line stays open from here on.
        QueryResult query = QueryChipType(port, name);
        if (!ChipAnswered(query)) {
            if (IsPortProblem(query)) {
                // Said once, not at every try; the port may come back.
                const std::string problem = ErrorText(query.Error->Code);
                if (problem != lastProblem) {
                    station.View().Note(index, problem);
                    lastProblem = problem;
                }
                port.Release();
            }
            station.Pause(port, index, kTryPauseMs);
            continue;
        }
        lastProblem.clear();
        if (!station.Claim()) {
            return;
        }
        station.View().Chip(index, query.Text);
        std::string serial;
        const BoardResult result =
            ProgramBoard(port, station.Options(), index, query.Text, station, serial);
        if (result.Ok) {
            station.Finished(result, serial);
            WatchProgrammedBoard(port, index, query.Text, serial, station);
        } else {
            station.View().Fail(index, result.Message);
            station.Finished(result, serial);
            WaitForNoChip(port, index, station);
        }
        station.View().Waiting(index);
    }
}

// A station that ends hands back the numbers of its leases it never used, after every word on
// the ones it did; a single `program` run keeps its lease for the next run on this machine.
void ReturnLeases(const OpenedItem& item, std::ostream& errors) {
    if (item.Shared == nullptr || !item.Serial) {
        return;
    }
    try {
        const ledger::SyncResult sent = item.Shared->ReturnLeases(item.Serial->Counter);
        if (!sent.Answered) {
            errors << "the unused numbers of series " << item.Serial->Counter
                   << " go back to the database at the next sync: " << sent.Problem << std::endl;
        }
    } catch (const std::exception& error) {
        errors << "the unused numbers of series " << item.Serial->Counter
               << " stay leased to this station: " << error.what() << std::endl;
    }
}

}  // namespace

int RunStation(PortOpener& ports, const StationOptions& options, StationOutput output) {
    auto opened = OpenItem(options.Program);
    if (const auto* refusal = std::get_if<ItemRefusal>(&opened)) {
        output.Errors << refusal->Message << '\n';
        return kExitFailure;
    }
    StationView view(options.Program.Ports, output.Log, output.Status, output.Errors,
                     output.Terminal, options.Program.Quiet);
    Station station(options, std::get<OpenedItem>(opened), view);
    {
        std::vector<std::thread> servers;
        for (std::size_t i = 0; i < options.Program.Ports.size(); ++i) {
            servers.emplace_back([&, i] { ServePort(ports, i, station); });
        }
        for (std::thread& server : servers) {
            server.join();
        }
    }
    view.Close();
    ReturnLeases(station.Item(), output.Errors);
    output.Log << view.Programmed() << " programmed, " << view.Failed() << " failed" << std::endl;
    return view.Failed() == 0 ? kExitOk : kExitFailure;
}

void AddStationCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<StationOptions>();
    CLI::App* station = app.add_subcommand(
        "station",
        "Program board after board: on each port wait for a board, program it with the item, "
        "show PASS or FAIL until it is taken off");
    AddPortsOption(station, options->Program.Ports);
    station
        ->add_option("--item,-i", options->Program.Item,
                     "Catalog item to program, with the variant of each board's chip")
        ->required();
    station->add_option("--catalog", options->Program.Catalog,
                        "Catalog file (default: as for the catalog command)");
    AddLedgerOption(station, options->Program.Ledger);
    AddRunDatabaseOptions(station, options->Program.Database, options->Program.Offline);
    station->add_option("--station", options->Program.Station,
                        "This station's name in the run records (default: the host name)");
    station
        ->add_option("--boards", options->Boards,
                     "Stop after this many boards tried on all ports together (default: until "
                     "Ctrl-C)")
        ->check(CLI::PositiveNumber);
    station->add_flag("--quiet,-q", options->Program.Quiet,
                      "No bell on the terminal when a board fails");
    station->callback([&context, options]() {
        options->Program.Keeping = context.Keeping;
        if (const auto twice = PortGivenTwice(options->Program.Ports)) {
            std::cerr << "station: port " << *twice << " given twice\n";
            context.ExitCode = kExitUsage;
            return;
        }
        options->BackupFolder = DefaultEepromBackupFolder();
        options->RecordFile = DefaultRunRecordFile();
        InstallInterruptHandler();
        SetInterruptFarewell("");
        RawStderr rawStderrBuffer;
        std::ostream rawStderr(&rawStderrBuffer);
        try {
            context.ExitCode = RunStation(context.Ports, *options,
                                          {std::cout, rawStderr, std::cerr, StderrIsTerminal()});
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
            context.ExitCode = kExitFailure;
        }
    });
}

}  // namespace ostra::cli
