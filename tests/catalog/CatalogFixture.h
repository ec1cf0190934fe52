#pragma once

#include <filesystem>
#include <initializer_list>
#include <locale>
#include <string>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"
#include "support/TestSupport.h"

// In the tests' own namespace, beside TempDir: test::TempCatalog reads the same from every folder.
namespace ostra::test {

// A catalog in a fresh folder, with the firmware files it names.
class TempCatalog {
  public:
    explicit TempCatalog(const std::string& iniText,
                         std::initializer_list<std::string> firmwareFiles = {}) {
        std::filesystem::create_directory(dir_ / "Firmware");
        WriteFileText(Path(), iniText);
        for (const std::string& name : firmwareFiles) {
            WriteFileText(dir_ / "Firmware" / name, ":00000001FF\r\n");
        }
    }

    std::string Path() const { return (dir_ / "ostra.INI").string(); }
    std::string Folder() const { return dir_.path().string(); }
    std::string FirmwareFolder() const { return (dir_ / "Firmware").string(); }
    const catalog::CatalogReader& Reader() const { return reader_; }

  private:
    TempDir dir_;
    catalog::CatalogReader reader_{Path()};
};

// The worked example of the catalog, with amp_main.hex, display.hex and adapter.bin in its
// firmware folder and tuner.hex missing.
inline std::string WorkedExamplePath() {
    return TestDataPath("catalog/worked-example/ostra.INI");
}

}  // namespace ostra::test

namespace ostra::catalog {

// Texts compared as the C locale has it, whatever the machine's.
inline const LocaleText kClassic{std::locale::classic()};

}  // namespace ostra::catalog
