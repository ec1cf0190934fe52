// Reading the installed version: the programming dialog shows the reading, the main window
// the result under the item's application version.
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

#include "catalog/ItemInfo.h"
#include "programming/ErrorText.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgForm.h"
#include "ui/TreeViewData.h"
#include "ui/UiText.h"

namespace ostra::ui {

namespace {

// The progress callback is a plain function with a context pointer, so the dialog comes back as
// the void* that RunInstalledRead put beside it.
bool ReportToDialog(void* dialog, int32_t position, int32_t total, ProgressPhase phase) {
    return static_cast<TProgForm*>(dialog)->ShowProgress(position, total, phase);
}

}  // namespace

// Blocks in exec() until the dialog closes. The query is held in installedQuery_ only for that
// time, and the result is cleared first so that an earlier reading cannot be returned for this
// one.
std::optional<InstalledVersion> TProgForm::ReadInstalledVersion(
    const InstalledVersionQuery& query) {
    installedQuery_ = query;
    installedResult_.reset();
    exec();
    installedQuery_.reset();
    return std::exchange(installedResult_, std::nullopt);
}

// With a result the dialog closes itself. Without one it stays open so that the log can be read,
// unless closeRequested_ is set, in which case it closes as rejected.
void TProgForm::RunInstalledRead(const InstalledVersionQuery& query) {
    ClearLog();
    LogLine("reading installed version on " + query.PortName);
    ChipJobReport report;
    report.ChipIdentified = [this](const std::string& chip) {
        LogLine("chip type is " + chip);
        ChipIdentified(chip);
    };
    report.Progress = {&ReportToDialog, this};
    report.Stop = [this] { return StopWaiting(); };
    try {
        installedResult_ = ostra::ReadInstalledVersion(environment_.Ports, query, report);
    } catch (const EProgError& error) {
        LogLine("reading interrupted: " + ErrorText(error.Code));
        Finished({RunOutcome::kProgError, error.Code, ErrorText(error.Code), error.SystemError});
    } catch (const std::exception& failure) {
        // Unlike a link error, which goes to the log, this failure is shown in a message box.
        Finished({RunOutcome::kOtherFailure, 0, failure.what()});
        ShowFailure(this, failure.what());
    }
    busy_ = false;
    if (installedResult_) {
        QDialog::accept();  // the result shows in the main window
        return;
    }
    CloseButton->setText(QStringLiteral("Close"));
    if (closeRequested_) {
        closeRequested_ = false;
        QDialog::reject();
    }
}

void TMainForm::InstalledButtonClick() {
    QTreeWidgetItem* node = TreeView->currentItem();
    const auto data = NodeData(node);
    if (!data) {
        return;
    }
    // The info panel shows this item before the result goes under its version.
    if (ChangeDelay->isActive()) {
        // Left running, the timer would repeat this change later and rebuild the memo.
        ChangeDelay->stop();
        TreeViewChange(node);
    }
    InstalledButton->setEnabled(false);
    TProgForm& progForm = *forms_.ProgForm;
    progForm.Parameters.PortName = ToCore(PortBox->currentText());
    const catalog::ItemFirmware firmware =
        catalog::ReadItemFirmware(Catalog, catalogFolder_, data->ItemNumber);
    const std::optional<InstalledVersion> result = progForm.ReadInstalledVersion(
        {progForm.Parameters.PortName, firmware.Path, firmware.Pattern});
    InstalledButton->setEnabled(true);
    // The dialog runs its own event loop, so a version code from another instance can move the
    // selection meanwhile. The result is then dropped, as it belongs to an item no longer shown.
    if (result && TreeView->currentItem() == node) {
        ShowInstalledLine(FromCatalog(InstalledVersionLine(*result)));
    }
}

void TMainForm::ShowInstalledLine(const QString& line) {
    // Under the first line, "Application Version: ...", replacing an earlier result.
    QTextCursor cursor(Memo->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    if (installedLineShown_) {
        // Selects the whole second line, from its start to its end, so that insertText replaces
        // it.
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    } else {
        // Opens a new second line at the end of the first, which moves the catalog's texts down by
        // one.
        cursor.insertBlock();
        cursor.insertText(line);
        installedLineShown_ = true;
    }
    Memo->moveCursor(QTextCursor::Start);
    Memo->ensureCursorVisible();
}

}  // namespace ostra::ui
