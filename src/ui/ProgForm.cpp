/*
 * Builds the programming dialog and drives one run per showing. Showing it resets the display and
 * starts a short timer; the timer's handler then executes the run on the user interface thread,
 * with the dialog itself as the run's observer. The run calls back with log lines, the chip's name
 * and progress, and the progress and waiting callbacks process pending events and return
 * AbortRequested, which is how a click on "Abort" reaches the run. busy_ and closeRequested_ put
 * off a close until the run has ended. The two queries use only the parent widget and message
 * boxes.
 */
#include "ui/ProgForm.h"

#include <QApplication>
#include <QShowEvent>

#include "programming/ErrorText.h"
#include "programming/Queries.h"
#include "programming/SystemPorts.h"
#include "ui/FormFonts.h"
#include "ui/FrameLayout.h"
#include "ui/MessageBoxes.h"
#include "ui/UiText.h"

namespace ostra::ui {

namespace {

// The run starts from the event loop this long after the showing, so the dialog can paint itself
// before the run holds the thread.
constexpr int kStartDelayMs = 200;

QColor ToColor(Rgb colour) {
    return QColor(colour.Red, colour.Green, colour.Blue);
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, Rgb colour) {
    // Works on a copy of the widget's palette, so the other colour roles keep their values.
    QPalette palette = widget->palette();
    palette.setColor(role, ToColor(colour));
    widget->setPalette(palette);
}

// The link's message, and under it what to do when the system refused the port to this user.
QString LinkErrorMessage(const EProgError& error, const std::string& port) {
    QString text = QString::fromStdString(ErrorText(error.Code));
    const std::string hint = SystemPorts::AccessHint(port, error);
    if (!hint.empty()) {
        // The hint is decoded from the system's local 8-bit encoding, while the error text above
        // is read as UTF-8.
        text += QStringLiteral("\n\n") + QString::fromLocal8Bit(hint);
    }
    return text;
}

}  // namespace

TProgForm::TProgForm(AppEnvironment& environment, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      environment_(environment) {
    setObjectName("ProgForm");
    setWindowTitle(QStringLiteral("Programming..."));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(410, 267);

    GroupBox1 = new QGroupBox(QStringLiteral("Status"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 8, 393, 49);
    StatusLabel = new QLabel(QStringLiteral("Ready"), GroupBox1);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setGeometry(8, 21, 369, 20);
    StatusLabel->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 16, /*bold=*/true));
    PlaceInFrame(GroupBox1, {StatusLabel}, {8, 8, 393, 49});

    GroupBox2 = new QGroupBox(QStringLiteral("Progress"), this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 64, 393, 49);
    ProgressBar = new QProgressBar(GroupBox2);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 24, 377, 17);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    PlaceInFrame(GroupBox2, {ProgressBar}, {8, 64, 393, 49});

    const QFont labelFont = DesignFont(QStringLiteral("MS Sans Serif"), 13);
    Label1 = new QLabel(QStringLiteral("Chip Type: "), this);
    Label1->setObjectName("Label1");
    Label1->setFont(labelFont);
    // The chip's name follows the caption wherever the platform's font ends it.
    const int captionWidth =
        std::max(68, Label1->fontMetrics().horizontalAdvance(Label1->text()) + 2);
    Label1->setGeometry(16, 128, captionWidth, 16);
    ChipLabel = new QLabel(QStringLiteral("XXXXXXXXXXXX"), this);
    ChipLabel->setObjectName("ChipLabel");
    ChipLabel->setFont(labelFont);
    // The name must end before CloseButton, which starts at x = 288. A caption of 68 leaves 204,
    // so the width is the full 96; a caption of 190 leaves only 82.
    ChipLabel->setGeometry(16 + captionWidth, 128, std::min(96, 288 - 16 - captionWidth), 16);

    CloseButton = new QPushButton(QStringLiteral("Abort"), this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setGeometry(288, 120, 105, 33);
    // Push buttons in a QDialog are auto-default, so Enter could press "Abort" even without
    // setDefault(true).
    CloseButton->setAutoDefault(false);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setGeometry(8, 159, 394, 100);
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StartTimer = new QTimer(this);
    StartTimer->setObjectName("StartTimer");
    StartTimer->setSingleShot(true);
    StartTimer->setInterval(kStartDelayMs);

    connect(StartTimer, &QTimer::timeout, this, &TProgForm::StartTimerTimer);
    connect(CloseButton, &QPushButton::clicked, this, &TProgForm::CloseButtonClick);
}

// Does not show this dialog, so both boxes are given its parent widget as owner.
void TProgForm::CheckProgrammer() {
    QWidget* owner = parentWidget();
    // The qualified name is needed: inside the class, plain CheckProgrammer finds this method and
    // hides the free function.
    const QueryResult result = ostra::CheckProgrammer(
        environment_.Ports, Parameters.PortName,
        [owner](const std::string& identity) { ShowInformationBox(owner, FromCatalog(identity)); });
    if (!result.Succeeded()) {
        ShowErrorBox(owner, LinkErrorMessage(*result.Error, Parameters.PortName));
    }
}

std::string TProgForm::QueryChipType() {
    const QueryResult result = ostra::QueryChipType(environment_.Ports, Parameters.PortName);
    if (!result.Succeeded()) {
        ShowErrorBox(parentWidget(), LinkErrorMessage(*result.Error, Parameters.PortName));
        return {};
    }
    return result.Text;
}

void TProgForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not reset the display and start another run.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TProgForm::FormShow() {
    ChipLabel->setText(QStringLiteral("Unknown"));
    // The colour stays as the last run left it until the first report sets it.
    StatusLabel->setText(QString());
    ProgressBar->setValue(ProgressBar->minimum());
    // The caption is also state: CloseButtonClick reads it to choose between aborting and closing.
    CloseButton->setText(QStringLiteral("Abort"));
    // Enter must never abort a run by accident; it closes the dialog once the run has ended.
    CloseButton->setDefault(false);
    // Set before the timer starts, not when the run begins: a close during the delay would
    // otherwise hide the dialog, and the timer would still start a run behind it.
    busy_ = true;
    closeRequested_ = false;
    StartTimer->start();
}

void TProgForm::StartTimerTimer() {
    StartTimer->stop();
    // Cleared for each run, or an abort of the previous one would stop this one at its first
    // progress report.
    AbortRequested = false;
    // Reading the installed version takes its own path and skips the run and the ending below.
    if (installedQuery_) {
        RunInstalledRead(*installedQuery_);
        return;
    }
    RunResult result;
    try {
        // Execute returns only when the run is over; until then the dialog lives on the events
        // that the observer callbacks process. RunObserver is a private base, so *this converts to
        // it only inside the class.
        result =
            RecordedRun(environment_.Ports, environment_.BackupFolder, environment_.RunRecordFile)
                .Execute(Parameters, Origin, *this);
    } catch (const std::exception& failure) {
        // An exception becomes an ordinary result, so the button, busy_ and a pending close are
        // handled as after any other run.
        result = {RunOutcome::kOtherFailure, 0, failure.what()};
    }
    CloseButton->setText(QStringLiteral("Close"));
    CloseButton->setDefault(true);
    // Must be cleared before the failure box and before any later close, because reject() refuses
    // while it is set.
    busy_ = false;
    if (result.Outcome == RunOutcome::kOtherFailure) {
        // The reason stays on screen once its box is closed, as a link error's does.
        SetStatus(QString::fromStdString(result.Message), kStatusRed);
        ShowFailure(this, result.Message);
    }
    // A close asked for during the run takes effect now.
    if (closeRequested_) {
        closeRequested_ = false;
        // Calls the base class directly, since the wait that this class's reject() adds is over.
        QDialog::reject();
    }
}

void TProgForm::CloseButtonClick() {
    if (CloseButton->text() == QStringLiteral("Close")) {
        // QDialog's close event calls reject(), which lets the dialog go because busy_ is false
        // whenever the caption is "Close".
        close();
    } else {
        // Only sets the flag; the run sees it as the return value of its next Progress or
        // StopWaiting call.
        AbortRequested = true;
    }
}

// The close box and Escape: a run in progress is never cut off by closing its window.
void TProgForm::reject() {
    if (busy_) {
        // Remembers the close without aborting: the run goes on to its end, and StartTimerTimer
        // closes the dialog then. Since the dialog stays visible, QDialog also ignores the close
        // event that led here.
        closeRequested_ = true;
        return;
    }
    QDialog::reject();
}

void TProgForm::SetStatus(const QString& text, Rgb colour) {
    // Kept so that ShowProgress can give the bar the same colour as the text.
    statusColour_ = colour;
    StatusLabel->setText(text);
    SetTextColour(StatusLabel, QPalette::WindowText, colour);
}

bool TProgForm::ShowProgress(int32_t position, int32_t total, ProgressPhase phase) {
    // Without a new status for this position, the earlier text and colour stay.
    if (const auto status = StatusForProgress(position, total, phase)) {
        SetStatus(QString::fromStdString(status->Text), status->Colour);
    }
    SetTextColour(ProgressBar, QPalette::Highlight, statusColour_);
    // The range must come before the value, because QProgressBar ignores a value outside its
    // range: 150 of 200 would be lost while the range is still 0 to 100. A total of 0 turns the
    // bar into a busy indicator.
    ProgressBar->setRange(0, total);
    ProgressBar->setValue(position);
    StatusLabel->repaint();
    // A click on "Abort" is delivered inside this call, so the flag must be read after it.
    QCoreApplication::processEvents();
    return AbortRequested;
}

void TProgForm::ClearLog() {
    Memo->clear();
}

void TProgForm::LogLine(const std::string& line) {
    Memo->appendPlainText(FromCatalog(line));
}

void TProgForm::ChipIdentified(const std::string& name) {
    ChipLabel->setText(FromCatalog(name));
    // Paints at once, because the run holds the thread and an ordinary update would wait for the
    // next event processing.
    ChipLabel->repaint();
}

bool TProgForm::Progress(int32_t position, int32_t total, ProgressPhase phase) {
    return ShowProgress(position, total, phase);
}

// A dead line must not hold the dialog: "Abort" gets through while the run waits on it too.
bool TProgForm::StopWaiting() {
    // Same exchange as in ShowProgress, but the status and the bar stay as they are.
    QCoreApplication::processEvents();
    return AbortRequested;
}

void TProgForm::Finished(const RunResult& result) {
    // Handles programming errors only; kOtherFailure gets its status and box in StartTimerTimer,
    // and other outcomes keep the last status shown.
    if (result.Outcome != RunOutcome::kProgError) {
        return;
    }
    ProgressBar->setValue(ProgressBar->minimum());
    SetStatus(QString::fromStdString(result.Message), kStatusRed);
    StatusLabel->repaint();
    QApplication::beep();
}

}  // namespace ostra::ui
