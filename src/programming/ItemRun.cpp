/*
 * Gathers from the catalog what a programming run of one item on one chip needs; the port name is
 * only passed along. The variant choice comes first, since it decides whether there is a run at
 * all, and its file, fuse and speed texts go into the parameters without being parsed here.
 */
#include "programming/ItemRun.h"

#include "catalog/CatalogNames.h"
#include "catalog/CatalogText.h"
#include "catalog/ChipVariant.h"
#include "catalog/ItemInfo.h"
#include "programming/VersionSearch.h"

namespace ostra {

ItemRun PrepareItemRun(const catalog::CatalogReader& catalog, const std::string& catalogFolder,
                       int itemNumber, const std::string& chipName, const std::string& portName,
                       const std::string& program, const catalog::LocaleText& locale) {
    const catalog::ChipVariantChoice choice =
        catalog::ChooseVariant(catalog, catalogFolder, itemNumber, chipName, locale);
    ItemRun run;
    // Callers must test Variant before using the rest: at 0 not even the port name is filled in.
    if (choice.Variant == 0) {
        return run;
    }
    const std::string section = catalog::ItemSection(itemNumber);
    run.Variant = choice.Variant;
    run.Parameters = {portName,      choice.FlashFile, choice.FuseLo,
                      choice.FuseHi, choice.FuseEx,    choice.Speed};
    // While this text is empty, the run loads the firmware file without comparing a digest.
    run.Parameters.FirmwareSha256 = catalog.Read(section, "SHA256");
    run.Origin = {program, itemNumber, catalog::DecodeCatalogText(catalog.Read(section, "NAME")),
                  catalog::DecodeCatalogText(catalog::ItemVersionText(
                      catalog, catalogFolder, itemNumber, GetFirmwareVersion))};
    return run;
}

}  // namespace ostra
