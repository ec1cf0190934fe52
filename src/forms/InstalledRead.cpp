// Reading the installed version: the programming dialog shows the reading, the main window
// the result under the item's application version.
#include <utility>

#include "catalog/CatalogText.h"
#include "catalog/ItemInfo.h"
#include "catalog/SerialLayout.h"
#include "forms/InstalledLine.h"
#include "forms/MainForm.h"
#include "forms/ProgForm.h"
#include "forms/TreeViewData.h"
#include "programming/ErrorText.h"

namespace ostra::forms {

namespace {

constexpr const char* kReadingCaption = "Reading...";

// The callback gets its dialog as an untyped pointer and casts it back unchecked, so the context
// stored beside it in report.Progress must be a TProgForm.
bool ReportToDialog(void* dialog, int32_t position, int32_t total, ProgressPhase phase) {
    return static_cast<TProgForm*>(dialog)->ShowProgress(position, total, phase);
}

}  // namespace

// ShowModal returns only once the dialog has closed, so the query and the result travel through
// members. installedResult_ is emptied first, so a reading that stores nothing returns none
// instead of an earlier result.
std::optional<InstalledVersion> TProgForm::ReadInstalledVersion(
    const InstalledVersionQuery& query) {
    installedQuery_ = query;
    installedResult_.reset();
    // It only reads: nothing in the dialog may speak of programming.
    Window().SetCaption(kReadingCaption);
    Window().ShowModal();
    installedQuery_.reset();
    // The exchange empties the member as well; moving out of the optional alone would leave it
    // holding a moved-from value.
    return std::exchange(installedResult_, std::nullopt);
}

void TProgForm::RunInstalledRead(const InstalledVersionQuery& query) {
    Window().SetLines(Memo, {});
    LogLine("reading installed version on " + query.PortName);
    ChipJobReport report;
    report.ChipIdentified = [this](const std::string& chip) {
        LogLine("chip type is " + chip);
        ChipIdentified(chip);
    };
    report.Progress = {&ReportToDialog, this};
    report.Stop = [this] { return StopRequested(); };
    report.Waiting = [this](unsigned silentMs) { LineWaiting(silentMs); };
    try {
        // The qualifier is needed because the member function of the same name hides the
        // namespace's. If the call throws, nothing is assigned, and the empty result below marks
        // the failure.
        installedResult_ = ostra::ReadInstalledVersion(environment_.Ports, query, report);
    } catch (const EProgError& error) {
        LogLine("reading interrupted: " + ErrorText(error.Code));
        RunReport failed;
        failed.Outcome = RunOutcome::kProgError;
        failed.Code = error.Code;
        failed.Message = ErrorText(error.Code);
        failed.SystemError = error.SystemError;
        Finished(failed);
    } catch (const std::exception& failure) {
        RunReport failed;
        failed.Outcome = RunOutcome::kOtherFailure;
        failed.Message = failure.what();
        Finished(failed);
        ShowFailure(failure.what());
    }
    if (installedResult_) {
        // Close asks the form through CloseQuery before the window goes, so busy_ is cleared
        // first.
        busy_ = false;
        Window().Close();  // the result shows in the main window
        return;
    }
    Ended();
    // After a failure the dialog stays open with its log unless a close is pending; the flag is
    // cleared before Close so that it counts once.
    if (closeRequested_) {
        closeRequested_ = false;
        Window().Close();
    }
}

void TMainForm::InstalledButtonClick() {
    const std::optional<TreeNode> node = Window().SelectedNode(TreeView);
    const auto data = NodeData(tree_, node);
    if (!data) {
        return;
    }
    // The info panel shows this item before the result goes under its version.
    if (changePending_) {
        // The delayed change is handled here by hand, so its timer is stopped first to keep it
        // from being handled again later.
        Window().StopTimer(ChangeDelay);
        changePending_ = false;
        TreeViewChange(node);
    }
    std::optional<InstalledVersion> result;
    const catalog::ItemFirmware firmware =
        catalog::ReadItemFirmware(Catalog, catalogFolder_, data->ItemNumber);
    {
        // The block ends the button's busy state once the dialog has closed, before the result is
        // shown; result is declared outside to outlive it.
        const ButtonBusy busy(Window(), InstalledButton);
        TProgForm& progForm = *forms_.ProgForm;
        progForm.Parameters.PortName = Window().Text(PortBox);
        result = progForm.ReadInstalledVersion(
            {progForm.Parameters.PortName, firmware.Path, firmware.Pattern,
             catalog::ReadSerialLayout(Catalog, data->ItemNumber)});
    }
    // Events still run while the dialog is modal, so the selection is compared again: a result for
    // a node no longer selected is dropped, as is an empty one.
    if (result && Window().SelectedNode(TreeView) == node) {
        ShowInstalledLine(
            catalog::DecodeCatalogText(InstalledVersionLine(*result, firmware.Pattern)));
    }
}

}  // namespace ostra::forms
