#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalog/SerialLayout.h"
#include "forms/AppEnvironment.h"
#include "forms/Form.h"
#include "forms/ProgFormTable.h"
#include "programming/InstalledVersion.h"
#include "programming/PhaseStatus.h"
#include "programming/RunEvents.h"
#include "programming/RunLedgers.h"
#include "programming/RunRecord.h"
#include "programming/RunRequest.h"

namespace ostra::forms {

// The programming dialog: one run per showing, its log, status line and progress bar, and
// "Abort". It also carries the two short queries that the main window's buttons start, and
// the reading of the installed version.
class TProgForm : public Form, public ProgFormControls, private RunFrontEnd {
  public:
    // owner: the main window, over which the dialog and the queries' boxes show.
    TProgForm(AppEnvironment& environment, Toolkit& toolkit, FormWindow& owner);

    // Shows the dialog modally; its run starts by itself and the call returns once the user
    // has closed it.
    void ShowModal();
    // The programmer check: its identity in an information box, or the error in an error box.
    void CheckProgrammer();
    // The connected chip's name; empty after a failure, which an error box has reported.
    std::string QueryChipType();
    // Reads the version the board holds, with status, progress and "Abort" in this dialog,
    // which closes itself when the reading succeeds. After a failure the dialog shows it until
    // the user closes it, and the result is empty.
    std::optional<InstalledVersion> ReadInstalledVersion(const InstalledVersionQuery& query);
    // Opens the ledger of the layout's series for the runs, once, as ostra-cli does
    // (RunLedgers::ForSeries); throws (std::runtime_error) when it cannot be had: a series of
    // another machine, one in the shared database on a machine without a database setting, a
    // ledger that cannot be opened (on Windows, which keeps none yet).
    void OpenSerialLedger(const catalog::SerialLayout& layout);
    // Shows the phase and percentage, lets the windows handle what is pending (so "Abort" gets
    // through) and returns whether the run is to stop.
    bool ShowProgress(int32_t position, int32_t total, ProgressPhase phase);

    // PortName and the run's parameters; they keep their values from one operation to the next.
    RunParameters Parameters;
    // What the run log records of the run beyond its parameters: the item it programs.
    RunOrigin Origin{"ostra", std::nullopt, "", ""};
    bool AbortRequested = false;

    // The status line's colour as the run last set it.
    Rgb StatusColour() const { return statusColour_; }
    // The system asked the program to end during the latest run, which stopped for it: the
    // program is to end now.
    bool EndRequested() const { return endRequested_; }

  private:
    void OnShown() override { FormShow(); }
    bool OnCloseQuery() override;
    void OnClick(ControlId id) override;
    void OnTimer(ControlId id) override;

    void FormShow();
    void StartTimerTimer();
    void RunInstalledRead(const InstalledVersionQuery& query);
    void CloseButtonClick();
    // The end of a run or reading: the button closes the dialog, and Enter presses it.
    void Ended();
    void SetStatus(const std::string& text, Rgb colour);
    // A failure's whole text, for a status line that may cut it off.
    void ShowWholeReason(const std::string& text);
    // The status line without the wait that LineWaiting added to it.
    void EndWaitShown();
    // Whether the run is to stop: "Abort", or the system asks the program to end.
    bool StopAsked() const;
    // After a run that stopped once the chip erase had begun: what became of the board and
    // what to do, in plain words.
    void TellErasedBoard(const RunReport& report);
    // The link's message, and under it what to do when the system refused the port.
    std::string LinkErrorMessage(const EProgError& error) const;

    // The run's events and questions.
    void Hear(const RunEvent& event) override;
    // Asked while the run waits on the line too: a dead line must not hold the dialog, so the
    // windows handle what is pending here unless a report has just done so.
    bool StopRequested() override;
    bool Decide(const RunQuestion& question) override;
    void LogLine(const std::string& line);
    void ChipIdentified(const std::string& name);
    void LineWaiting(unsigned silentMs);
    void Finished(const RunReport& report);

    AppEnvironment& environment_;
    FormWindow& owner_;
    Rgb statusColour_ = kStatusBlack;
    std::string statusText_;
    // The status line shows how long the line has been silent.
    bool waitShown_ = false;
    bool endRequested_ = false;
    // The latest event let the windows handle what was pending.
    bool eventsHandled_ = false;
    ProgressState progress_{100, 0, kStatusBlack};
    // From the showing until the run has ended, closing waits for the run.
    bool busy_ = false;
    bool closeRequested_ = false;
    // Set while the dialog is shown for reading the installed version instead of a run.
    std::optional<InstalledVersionQuery> installedQuery_;
    std::optional<InstalledVersion> installedResult_;
    // The ledgers of the runs, made at the first run from the environment as it is then.
    RunLedgers& Ledgers();
    std::unique_ptr<RunLedgers> ledgers_;
};

}  // namespace ostra::forms
