#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <string>

#include "programming/InstalledVersion.h"
#include "programming/PhaseStatus.h"
#include "programming/ProgrammingRun.h"
#include "programming/RecordedRun.h"
#include "programming/RunObserver.h"
#include "ui/AppEnvironment.h"

namespace ostra::ui {

// The programming dialog: one run per showing, its log, status line and progress bar, and
// "Abort". It also carries the two short queries that the main window's buttons start.
class TProgForm : public QDialog, private RunObserver {
    Q_OBJECT

  public:
    TProgForm(AppEnvironment& environment, QWidget* owner);

    // The programmer check: its identity in an information box, or the error in an error box.
    void CheckProgrammer();
    // The connected chip's name; empty after a failure, which an error box has reported.
    std::string QueryChipType();
    // Reads the version the board holds, with status, progress and "Abort" in this dialog,
    // which closes itself when the reading succeeds. After a failure the dialog shows it until
    // the user closes it, and the result is empty.
    std::optional<InstalledVersion> ReadInstalledVersion(const InstalledVersionQuery& query);
    // Shows the phase and percentage, lets the windows handle what is pending (so "Abort" gets
    // through) and returns whether the run is to stop.
    bool ShowProgress(int32_t position, int32_t total, ProgressPhase phase);

    // PortName and the run's parameters; they keep their values from one operation to the next.
    RunParameters Parameters;
    // What the run log records of the run beyond its parameters: the item it programs.
    RunOrigin Origin{"ostra", std::nullopt, "", ""};
    bool AbortRequested = false;

    QGroupBox* GroupBox1;
    QLabel* StatusLabel;
    QGroupBox* GroupBox2;
    QProgressBar* ProgressBar;
    QLabel* Label1;
    QLabel* ChipLabel;
    QPushButton* CloseButton;
    QPlainTextEdit* Memo;
    QTimer* StartTimer;

    // The status line's colour as the run last set it.
    Rgb StatusColour() const { return statusColour_; }

  public slots:
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void StartTimerTimer();
    void RunInstalledRead(const InstalledVersionQuery& query);
    void CloseButtonClick();
    void SetStatus(const QString& text, Rgb colour);

    void ClearLog() override;
    void LogLine(const std::string& line) override;
    void ChipIdentified(const std::string& name) override;
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override;
    bool StopWaiting() override;
    void Finished(const RunResult& result) override;

    AppEnvironment& environment_;
    Rgb statusColour_ = kStatusBlack;
    // From the showing until the run has ended, closing waits for the run.
    bool busy_ = false;
    bool closeRequested_ = false;
    // Set while the dialog is shown for reading the installed version instead of a run.
    std::optional<InstalledVersionQuery> installedQuery_;
    std::optional<InstalledVersion> installedResult_;
};

}  // namespace ostra::ui
