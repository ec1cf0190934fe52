/*
 * Turns a run source, either a firmware file or a catalog item, into the RunRequest the run works
 * from. PrepareRun picks the path by the source's type; both paths end in Request, which puts the
 * shared settings on top of the source's own file, fuse and speed texts. The item path also fills
 * in the origin, which the record and the advice texts read later.
 */
#include "programming/RunPreparation.h"

#include "catalog/CatalogNames.h"
#include "catalog/CatalogText.h"
#include "catalog/ChipVariant.h"

namespace ostra {

namespace {

// The settings overwrite these fields whatever the caller put there, so both kinds of source
// behave the same for port, fuse check, backup and serial choices.
RunRequest Request(const RunSettings& settings, RunParameters parameters) {
    parameters.PortName = settings.PortName;
    parameters.VerifyFuses = settings.VerifyFuses;
    parameters.EepromFrom = settings.EepromFrom;
    parameters.OfferUnrestoredBackup = settings.OfferUnrestoredBackup;
    parameters.NewSerial = settings.NewSerial;
    RunRequest request;
    request.Parameters = std::move(parameters);
    request.Origin.Program = settings.Program;
    request.Origin.Station = settings.Station;
    return request;
}

std::optional<RunRequest> FromFirmware(const FirmwareSource& firmware,
                                       const RunSettings& settings) {
    // The braces fill RunParameters by position, so the order of its first six members matters
    // here and in FromItem: swapping two fuse texts would still compile.
    return Request(settings, {settings.PortName, firmware.FlashFile, firmware.FuseLo,
                              firmware.FuseHi, firmware.FuseEx, firmware.Speed});
}

std::optional<RunRequest> FromItem(const CatalogItemSource& item, const RunSettings& settings) {
    // A layout that cannot be used refuses the item on every chip, before any port opens.
    std::optional<catalog::SerialLayout> serial =
        catalog::ReadSerialLayout(item.Catalog, item.Item);
    const catalog::ChipVariantChoice choice =
        catalog::ChooseVariant(item.Catalog, item.CatalogFolder, item.Item, item.Chip, item.Locale);
    // Variant 0 means that no variant fits the chip, so there is no request; the serial layout has
    // been checked by then.
    if (choice.Variant == 0) {
        return std::nullopt;
    }
    const std::string section = catalog::ItemSection(item.Item);
    RunRequest request = Request(settings, {settings.PortName, choice.FlashFile, choice.FuseLo,
                                            choice.FuseHi, choice.FuseEx, choice.Speed});
    // Set for items only, because a plain firmware source brings no hash to compare with.
    request.Parameters.FirmwareSha256 = item.Catalog.Read(section, "SHA256");
    request.Origin.Item = item.Item;
    request.Origin.ItemName = catalog::DecodeCatalogText(item.Catalog.Read(section, "NAME"));
    request.Origin.VersionPattern = item.Catalog.Read(section, "Version");
    request.Origin.Serial = std::move(serial);
    request.Origin.CatalogPath = item.Catalog.Path();
    return request;
}

}  // namespace

std::optional<RunRequest> PrepareRun(const RunSource& source, const RunSettings& settings) {
    if (const auto* firmware = std::get_if<FirmwareSource>(&source)) {
        return FromFirmware(*firmware, settings);
    }
    return FromItem(std::get<CatalogItemSource>(source), settings);
}

}  // namespace ostra
