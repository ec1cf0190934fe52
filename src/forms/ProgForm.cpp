#include "forms/ProgForm.h"

#include "catalog/CatalogText.h"
#include "programming/ErrorText.h"
#include "programming/Queries.h"
#include "programming/SystemPorts.h"

namespace ostra::forms {

namespace {

constexpr const char* kRunCaption = "Programming...";

}  // namespace

TProgForm::TProgForm(AppEnvironment& environment, Toolkit& toolkit, FormWindow& owner)
    : Form(toolkit, ProgFormSpec(), &owner), environment_(environment), owner_(owner) {}

void TProgForm::ShowModal() {
    Window().SetCaption(kRunCaption);
    Window().ShowModal();
}

std::string TProgForm::LinkErrorMessage(const EProgError& error) const {
    std::string text = ErrorText(error.Code);
    const std::string hint = SystemPorts::AccessHint(Parameters.PortName, error);
    if (!hint.empty()) {
        text += "\n\n" + hint;
    }
    return text;
}

void TProgForm::CheckProgrammer() {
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
    progress_.Position = 0;
    Window().SetProgress(ProgressBar, progress_);
    Window().SetText(CloseButton, "Abort");
    // Enter must never abort a run by accident; it closes the dialog once the run has ended.
    Window().SetDefault(CloseButton, false);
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
    RunResult result;
    try {
        result =
            RecordedRun(environment_.Ports, environment_.BackupFolder, environment_.RunRecordFile)
                .Execute(Parameters, Origin, *this);
    } catch (const std::exception& failure) {
        result = {RunOutcome::kOtherFailure, 0, failure.what()};
    }
    Ended();
    if (result.Outcome == RunOutcome::kOtherFailure) {
        // The reason stays on screen once its box is closed, as a link error's does.
        SetStatus(result.Message, kStatusRed);
        ShowFailure(result.Message);
    }
    // A close asked for during the run takes effect now.
    if (closeRequested_) {
        closeRequested_ = false;
        Window().Close();
    }
}

void TProgForm::Ended() {
    Window().SetText(CloseButton, "Close");
    Window().SetDefault(CloseButton, true);
    busy_ = false;
}

void TProgForm::CloseButtonClick() {
    if (Window().Text(CloseButton) == "Close") {
        Window().Close();
    } else {
        AbortRequested = true;
    }
}

// The close box and Escape: a run in progress is never cut off by closing its window.
bool TProgForm::OnCloseQuery() {
    if (busy_) {
        closeRequested_ = true;
        return false;
    }
    return true;
}

void TProgForm::SetStatus(const std::string& text, Rgb colour) {
    statusColour_ = colour;
    Window().SetText(StatusLabel, text);
    Window().SetTextColour(StatusLabel, colour);
}

bool TProgForm::ShowProgress(int32_t position, int32_t total, ProgressPhase phase) {
    if (const auto status = StatusForProgress(position, total, phase)) {
        SetStatus(status->Text, status->Colour);
    }
    progress_ = {total, position, statusColour_};
    Window().SetProgress(ProgressBar, progress_);
    Window().Repaint(StatusLabel);
    toolkit_.ProcessPendingEvents();
    return AbortRequested;
}

void TProgForm::ClearLog() {
    Window().SetLines(Memo, {});
}

void TProgForm::LogLine(const std::string& line) {
    Window().AddLine(Memo, catalog::DecodeCatalogText(line));
}

void TProgForm::ChipIdentified(const std::string& name) {
    Window().SetText(ChipLabel, catalog::DecodeCatalogText(name));
    Window().Repaint(ChipLabel);
}

bool TProgForm::Progress(int32_t position, int32_t total, ProgressPhase phase) {
    return ShowProgress(position, total, phase);
}

// A dead line must not hold the dialog: "Abort" gets through while the run waits on it too.
bool TProgForm::StopWaiting() {
    toolkit_.ProcessPendingEvents();
    return AbortRequested;
}

void TProgForm::Finished(const RunResult& result) {
    if (result.Outcome != RunOutcome::kProgError) {
        return;
    }
    progress_.Position = 0;
    Window().SetProgress(ProgressBar, progress_);
    SetStatus(result.Message, kStatusRed);
    Window().Repaint(StatusLabel);
    toolkit_.Beep();
}

}  // namespace ostra::forms
