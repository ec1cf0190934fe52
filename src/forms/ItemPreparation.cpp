#include "forms/MainForm.h"
#include "forms/ProgForm.h"
#include "programming/RunChecks.h"
#include "programming/RunPreparation.h"

namespace ostra::forms {

void TMainForm::PrepareItem(int itemNumber) {
    TProgForm& progForm = *forms_.ProgForm;
    {
        // Through the query, the message and the whole run; the focus comes back to the button.
        const ButtonBusy busy(Window(), ButtonUpdate);
        progForm.Parameters.PortName = Window().Text(PortBox);
        // A layout that cannot be used, a series of another machine or one in the shared database
        // that this machine has no setting for, before any port opens.
        if (const auto layout = catalog::ReadSerialLayout(Catalog, itemNumber)) {
            try {
                progForm.OpenSerialLedger(*layout);
            } catch (const std::runtime_error& error) {
                ShowFailure(error.what());
                return;
            }
        }
        const std::string chip = progForm.QueryChipType();
        // As ostra-cli prepares an item, so that the run checks the firmware's digest too.
        // Boards are swapped without a word on the maker's line: a blank EEPROM there says
        // nothing of which board it is.
        const auto locale = catalog::LocaleText::FromEnvironment();
        std::optional<RunRequest> request =
            PrepareRun(CatalogItemSource{Catalog, catalogFolder_, itemNumber, chip, locale},
                       {progForm.Parameters.PortName, "ostra", false, "", !ProductionMode});
        if (!request) {
            if (!chip.empty()) {
                ShowPlainMessage("This item cannot be programmed using this selection!");
            }
            return;
        }
        progForm.Parameters = request->Parameters;
        progForm.Origin = request->Origin;
        // A catalog fuse that is no byte never gets as far as the programming dialog.
        try {
            CheckRunTexts(progForm.Parameters);
        } catch (const RunInputError& error) {
            ShowFailure(error.what());
            return;
        }
        progForm.ShowModal();
    }
    if (progForm.EndRequested()) {
        Window().Close();  // as the Exit button: the port is remembered, the program ends
    }
}

}  // namespace ostra::forms
