#include "catalog/CatalogNames.h"
#include "catalog/CatalogText.h"
#include "catalog/ChipVariant.h"
#include "catalog/ItemInfo.h"
#include "forms/MainForm.h"
#include "forms/ProgForm.h"
#include "programming/RunChecks.h"
#include "programming/VersionSearch.h"

namespace ostra::forms {

void TMainForm::PrepareItem(int itemNumber) {
    // Through the query, the message and the whole run; the focus comes back to the button.
    const ButtonBusy busy(Window(), ButtonUpdate);
    TProgForm& progForm = *forms_.ProgForm;
    progForm.Parameters.PortName = Window().Text(PortBox);
    const std::string chip = progForm.QueryChipType();
    const catalog::ChipVariantChoice choice =
        catalog::ChooseVariant(Catalog, catalogFolder_, itemNumber, chip);
    if (choice.Variant != 0) {
        progForm.Parameters.FlashFile = choice.FlashFile;
        progForm.Parameters.FuseLo = choice.FuseLo;
        progForm.Parameters.FuseHi = choice.FuseHi;
        progForm.Parameters.FuseEx = choice.FuseEx;
        progForm.Parameters.Speed = choice.Speed;
        progForm.Origin.Item = itemNumber;
        progForm.Origin.ItemName =
            catalog::DecodeCatalogText(Catalog.Read(catalog::ItemSection(itemNumber), "NAME"));
        progForm.Origin.VersionText = catalog::DecodeCatalogText(
            catalog::ItemVersionText(Catalog, catalogFolder_, itemNumber, GetFirmwareVersion));
        // A catalog fuse that is no byte never gets as far as the programming dialog.
        try {
            CheckRunTexts(progForm.Parameters);
        } catch (const RunInputError& error) {
            ShowFailure(error.what());
            return;
        }
        progForm.ShowModal();
    } else if (!chip.empty()) {
        ShowPlainMessage("This item cannot be programmed using this selection!");
    }
}

}  // namespace ostra::forms
