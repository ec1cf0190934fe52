#include "forms/ProgForm.h"

#include "catalog/CatalogText.h"
#include "ledger/DatabaseSetting.h"
#include "platform/InstanceMessage.h"
#include "platform/Utf8Path.h"
#include "programming/ErrorText.h"
#include "programming/Overloaded.h"
#include "programming/PortsByName.h"
#include "programming/ProgrammerQueries.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "programming/SerialNumbers.h"

namespace ostra::forms {

namespace {

constexpr const char* kRunCaption = "Programming...";

// The flag is Parameters.OfferUnrestoredBackup. With it the next run can ask the question in
// Decide; without it the user is sent to the command in the log.
std::string ErasedBoardText(const RunReport& report, bool backupOffered) {
    std::string text = "The board is erased and its update did not finish. Its EEPROM is kept in " +
                       Utf8FromPath(report.Eeprom.Backup) + ".\n\n";
    if (backupOffered) {
        // The next run finds the backup through the run log and asks before it writes it.
        return text +
               "Leave the board on the programmer and click \"Update Firmware\" again. Should "
               "its EEPROM then read blank, you will be asked whether to put this one back.";
    }
    return text + "To put it back, update the board with the command that the log names.";
}

}  // namespace

TProgForm::TProgForm(AppEnvironment& environment, Toolkit& toolkit, FormWindow& owner)
    : Form(toolkit, ProgFormDesign(), &owner), environment_(environment), owner_(owner) {}

void TProgForm::ShowModal() {
    Window().SetCaption(kRunCaption);
    Window().ShowModal();
}

std::string TProgForm::LinkErrorMessage(const EProgError& error) const {
    std::string text = ErrorText(error.Code);
    const std::string hint = PortsByName::AccessHint(Parameters.PortName, error);
    if (!hint.empty()) {
        text += "\n\n" + hint;
    }
    return text;
}

void TProgForm::CheckProgrammer() {
    // The ostra:: in front reaches the free function, as the bare name would find this method
    // again. The boxes belong to owner_, because the dialog itself need not be showing during this
    // query.
    const QueryResult result =
        ostra::CheckProgrammer(environment_.Ports, Parameters.PortName, [this](const auto& id) {
            owner_.ShowMessage(MessageKind::kInformation, "Information",
                               catalog::DecodeCatalogText(id));
        });
    if (!result.Succeeded()) {
        owner_.ShowMessage(MessageKind::kError, "Error", LinkErrorMessage(*result.Error));
    }
}

std::string TProgForm::QueryChipType() {
    const QueryResult result = ostra::QueryChipType(environment_.Ports, Parameters.PortName);
    if (!result.Succeeded()) {
        owner_.ShowMessage(MessageKind::kError, "Error", LinkErrorMessage(*result.Error));
        return {};
    }
    return result.Text;
}

void TProgForm::FormShow() {
    Window().SetText(ChipLabel, "Unknown");
    // The colour stays as the last run left it until the first report sets it.
    Window().SetText(StatusLabel, "");
    Window().SetToolTip(StatusLabel, "");
    // LineWaiting appends to this text, so a leftover would bring the last run's status back.
    statusText_.clear();
    waitShown_ = false;
    endRequested_ = false;
    progress_.Position = 0;
    Window().SetProgress(ProgressBar, progress_);
    Window().SetText(CloseButton, "Abort");
    // Enter must never abort a run by accident; it closes the dialog once the run has ended.
    Window().SetDefault(CloseButton, false);
    // Set before the timer starts, so a close asked for between the showing and the run's start is
    // held back too.
    busy_ = true;
    closeRequested_ = false;
    Window().StartTimer(StartTimer);
}

void TProgForm::OnClick(ControlId id) {
    if (id == CloseButton) {
        CloseButtonClick();
    }
}

void TProgForm::OnTimer(ControlId id) {
    if (id == StartTimer) {
        StartTimerTimer();
    }
}

void TProgForm::StartTimerTimer() {
    Window().StopTimer(StartTimer);
    AbortRequested = false;
    if (installedQuery_) {
        RunInstalledRead(*installedQuery_);
        return;
    }
    ProgrammingRun run(environment_.Ports, environment_.BackupFolder);
    if (Origin.Serial) {
        try {
            OpenSerialLedger(*Origin.Serial);
        } catch (const std::exception& error) {
            // Refused before the port opens, as a run refuses.
            Ended();
            SetStatus(error.what(), kStatusRed);
            ShowWholeReason(error.what());
            ShowFailure(error.what());
            return;
        }
    }
    RunJournal journal(environment_.RunRecordFile);
    if (environment_.Ends != nullptr) {
        environment_.Ends->Hear();
    }
    Window().SetLines(Memo, {});
    const RunReport result = Ledgers().Execute(run, journal, {Parameters, Origin}, *this);
    if (environment_.Ends != nullptr) {
        environment_.Ends->Ignore();
        // A request that came as the run ended is heard too: it was no longer the system's to
        // act on.
        endRequested_ = environment_.Ends->Requested();
    }
    Ended();
    if (endRequested_) {
        // Nobody may be left to answer a box: the log and the run record tell the rest.
        Window().Close();
        return;
    }
    if (result.Outcome == RunOutcome::kOtherFailure) {
        // The reason stays on screen once its box is closed, as a link error's does.
        SetStatus(result.Message, kStatusRed);
        ShowFailure(result.Message);
    }
    if (result.Eeprom.Erased && !result.Succeeded()) {
        TellErasedBoard(result);
    }
    // A close asked for during the run takes effect now.
    if (closeRequested_) {
        closeRequested_ = false;
        Window().Close();
    }
}

RunLedgers& TProgForm::Ledgers() {
    if (!ledgers_) {
        LedgerSetup setup;
        setup.LedgerFile =
            environment_.LedgerFile.empty() ? ledger::DefaultLedgerFile() : environment_.LedgerFile;
        // The window has no options: the machine's settings file alone names its database.
        setup.FindDatabase = [file = environment_.SettingsFile.empty()
                                         ? ledger::DefaultSettingsFile()
                                         : environment_.SettingsFile] {
            return ledger::DatabaseLineOf(file);
        };
        ledgers_ = std::make_unique<RunLedgers>(std::move(setup));
    }
    return *ledgers_;
}

void TProgForm::OpenSerialLedger(const catalog::SerialLayout& layout) {
    Ledgers().ForSeries(layout);
}

void TProgForm::Ended() {
    Window().SetText(CloseButton, "Close");
    Window().SetDefault(CloseButton, true);
    busy_ = false;
}

void TProgForm::CloseButtonClick() {
    // The caption is the state: FormShow sets "Abort" and Ended sets "Close", so a change to the
    // word "Close" has to be made in both places. Abort merely raises a flag, which the run finds
    // at its next StopAsked.
    if (Window().Text(CloseButton) == "Close") {
        Window().Close();
    } else {
        AbortRequested = true;
    }
}

// The close box and Escape: a run in progress is never cut off by closing its window.
bool TProgForm::OnCloseQuery() {
    if (busy_) {
        // Remembered, not turned into an abort: StopAsked does not look at this flag, so the run
        // goes on to its end and StartTimerTimer closes the window then.
        closeRequested_ = true;
        return false;
    }
    return true;
}

void TProgForm::SetStatus(const std::string& text, Rgb colour) {
    statusColour_ = colour;
    statusText_ = text;
    waitShown_ = false;
    Window().SetText(StatusLabel, text);
    Window().SetTextColour(StatusLabel, colour);
}

void TProgForm::ShowWholeReason(const std::string& text) {
    Window().AddLine(Memo, text);
    Window().SetToolTip(StatusLabel, text);
}

void TProgForm::EndWaitShown() {
    if (waitShown_) {
        // Passes the members to be assigned to themselves: they stay as they are, the label gets
        // them back and waitShown_ is cleared.
        SetStatus(statusText_, statusColour_);
        Window().Repaint(StatusLabel);
    }
}

bool TProgForm::StopAsked() const {
    return AbortRequested || (environment_.Ends != nullptr && environment_.Ends->Requested());
}

void TProgForm::TellErasedBoard(const RunReport& report) {
    Window().ShowMessage(MessageKind::kError, kApplicationTitle,
                         ErasedBoardText(report, Parameters.OfferUnrestoredBackup));
}

bool TProgForm::ShowProgress(int32_t position, int32_t total, ProgressPhase phase) {
    // A report without a status leaves the earlier text and colour. Position 30 of 120 becomes
    // {120, 30, colour} below, total first.
    if (const auto status = StatusForProgress(position, total, phase)) {
        SetStatus(status->Text, status->Colour);
    }
    progress_ = {total, position, statusColour_};
    Window().SetProgress(ProgressBar, progress_);
    Window().Repaint(StatusLabel);
    // Events go through before the answer, so an Abort clicked meanwhile already counts in it.
    toolkit_.ProcessPendingEvents();
    return StopAsked();
}

void TProgForm::Hear(const RunEvent& event) {
    std::visit(Overloaded{
                   [this](const run_event::LogLine& line) { LogLine(line.Text); },
                   [this](const run_event::ChipFound& chip) { ChipIdentified(chip.Name); },
                   [this](const run_event::Progress& report) {
                       // The answer is dropped, as the run asks StopRequested itself; the flag
                       // tells that method that the events were just handled.
                       ShowProgress(report.Position, report.Total, report.Phase);
                       eventsHandled_ = true;
                   },
                   [this](const run_event::LineWaiting& wait) { LineWaiting(wait.SilentMs); },
                   [](const run_event::BackupSaved&) {},
                   [this](const run_event::Finished& end) { Finished(end.Report); },
               },
               event);
}

void TProgForm::LogLine(const std::string& line) {
    EndWaitShown();
    Window().AddLine(Memo, catalog::DecodeCatalogText(line));
}

void TProgForm::ChipIdentified(const std::string& name) {
    Window().SetText(ChipLabel, catalog::DecodeCatalogText(name));
    Window().Repaint(ChipLabel);
}

// A dead line shows itself before its time-out: the status line tells how long it has been
// silent, after what it showed.
void TProgForm::LineWaiting(unsigned silentMs) {
    const std::optional<std::string> wait = WaitStatusText(silentMs);
    if (!wait) {
        return;
    }
    // Built from statusText_ each time and written straight to the label, not through SetStatus:
    // the waits for 2000 and then 3000 ms replace each other instead of piling up, and the text
    // underneath remains for EndWaitShown.
    Window().SetText(StatusLabel, statusText_.empty() ? *wait : statusText_ + "  " + *wait);
    Window().SetTextColour(StatusLabel, kStatusBlack);
    Window().Repaint(StatusLabel);
    waitShown_ = true;
}

// A chip has no identity to read: only the user can say that this is the board.
bool TProgForm::StopRequested() {
    // After a progress report the first question skips the events and clears the flag, so a second
    // question without a new report handles them.
    if (!eventsHandled_) {
        toolkit_.ProcessPendingEvents();
    }
    eventsHandled_ = false;
    return StopAsked();
}

bool TProgForm::Decide(const RunQuestion& question) {
    EndWaitShown();
    if (const auto* damaged = std::get_if<run_question::ReplaceDamagedSerial>(&question)) {
        // Neither answer is preselected: a wrong number stays with the board for life.
        return Window().AskChoice(kApplicationTitle,
                                  "The board's EEPROM holds no valid serial number at " +
                                      SerialAddressText(damaged->Address) +
                                      ". Give it the next number of series " + damaged->Series +
                                      "? Its old bytes are kept in a backup.",
                                  "Give a new number", "Stop");
    }
    // Anything else is taken to be this kind of question; std::get throws std::bad_variant_access
    // if it is not.
    const auto& asked = std::get<run_question::PutBackUnrestored>(question);
    return Window().AskChoice(kApplicationTitle,
                              "Is this the board whose update stopped at " +
                                  StoppedAtLocalText(asked.Backup) + "? Put its EEPROM back?",
                              "Put it back", "Keep blank");
}

// Arrives while Execute is still running and opens no box: a link error goes to the status line
// with a beep, another failure into the memo and tooltip until StartTimerTimer reports it. Other
// outcomes keep the last status.
void TProgForm::Finished(const RunReport& result) {
    EndWaitShown();
    if (result.Outcome == RunOutcome::kOtherFailure) {
        ShowWholeReason(result.Message);
    }
    if (result.Outcome != RunOutcome::kProgError) {
        return;
    }
    progress_.Position = 0;
    Window().SetProgress(ProgressBar, progress_);
    SetStatus(result.Message, kStatusRed);
    const std::string hint =
        PortsByName::AccessHint(Parameters.PortName, {result.Code, result.SystemError});
    if (!hint.empty()) {
        Window().AddLine(Memo, hint);
        Window().SetToolTip(StatusLabel, result.Message + "\n\n" + hint);
    }
    Window().Repaint(StatusLabel);
    toolkit_.Beep();
}

}  // namespace ostra::forms
