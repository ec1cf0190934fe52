/*
 * Takes a catalog item from the Update button to the programming dialog: the chip type is queried,
 * the variant for it chosen, and its files and fuses put into the dialog's Parameters before it
 * runs.
 */
#include "catalog/ChipVariant.h"
#include "programming/RunChecks.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgForm.h"
#include "ui/UiText.h"

namespace ostra::ui {

namespace {

// The Update button stays disabled through the query, the message and the whole run.
class DisabledWhileAlive {
  public:
    explicit DisabledWhileAlive(QWidget* widget) : widget_(widget) { widget_->setEnabled(false); }
    // Runs on each way out of the scope, so an early return or an exception also enables the
    // button again.
    ~DisabledWhileAlive() { widget_->setEnabled(true); }
    DisabledWhileAlive(const DisabledWhileAlive&) = delete;
    DisabledWhileAlive& operator=(const DisabledWhileAlive&) = delete;

  private:
    QWidget* widget_;
};

}  // namespace

void TMainForm::PrepareItem(int itemNumber) {
    const DisabledWhileAlive disabled(ButtonUpdate);
    TProgForm& progForm = *forms_.ProgForm;
    // Set before the chip query and kept for the run, so both use the same port.
    progForm.Parameters.PortName = ToCore(PortBox->currentText());
    const std::string chip = progForm.QueryChipType();
    const catalog::ChipVariantChoice choice =
        catalog::ChooseVariant(Catalog, catalogFolder_, itemNumber, chip);
    // Variant 0 stands for no match. The message then appears only if a chip type was read, since
    // an empty one says nothing about the item.
    if (choice.Variant != 0) {
        progForm.Parameters.FlashFile = choice.FlashFile;
        progForm.Parameters.FuseLo = choice.FuseLo;
        progForm.Parameters.FuseHi = choice.FuseHi;
        progForm.Parameters.FuseEx = choice.FuseEx;
        progForm.Parameters.Speed = choice.Speed;
        // A catalog fuse that is no byte never gets as far as the programming dialog.
        try {
            CheckRunTexts(progForm.Parameters);
        } catch (const RunInputError& error) {
            ShowFailure(this, error.what());
            return;
        }
        progForm.exec();
    } else if (!chip.empty()) {
        ShowPlainMessage(this,
                         QStringLiteral("This item cannot be programmed using this selection!"));
    }
}

}  // namespace ostra::ui
