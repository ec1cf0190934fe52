/*
 * Reads the desktop program's arguments in one pass from left to right and supplies its help text.
 * The order of the tests matters, because exact options must be recognised before the general "--"
 * prefix is refused. The first error ends the pass, and fields set before it keep their values.
 */
#include "forms/CommandLine.h"

#include "catalog/CatalogSearch.h"
#include "platform/UserFolders.h"

namespace ostra::forms {

namespace {

constexpr const char* kCatalogOption = "--catalog";

bool StartsWith(const std::string& text, const std::string& start) {
    // compare clips the range to the text's length, so a text shorter than start is simply
    // unequal.
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    bool codeSeen = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            line.Help = true;
        } else if (!optionsEnded && argument == "--version") {
            line.Version = true;
        } else if (!optionsEnded && argument == kCatalogOption) {
            // An empty name is refused because an empty Catalog means that none was given.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                line.Error = "--catalog needs a file name";
                return line;
            }
            // The increment consumes the file name, so that it is not read again as a version
            // code. Whatever follows is taken, even "--help".
            line.Catalog = arguments[++i];
        } else if (!optionsEnded && StartsWith(argument, std::string(kCatalogOption) + "=")) {
            // The 1 skips the equals sign: "--catalog=a.INI" gives "a.INI".
            line.Catalog = argument.substr(std::string(kCatalogOption).size() + 1);
            if (line.Catalog.empty()) {
                line.Error = "--catalog needs a file name";
                return line;
            }
        } else if (!optionsEnded && argument == "--") {
            // From here on every argument is plain, so a version code may begin with dashes.
            optionsEnded = true;
        } else if (!optionsEnded && StartsWith(argument, "--")) {
            line.Error = "unknown option " + argument;
            return line;
        } else if (!codeSeen) {
            line.VersionCode = argument;
            // A flag, not a test for an empty code, marks the first plain argument: an empty one
            // counts too, and later ones are ignored.
            codeSeen = true;
        }
    }
    return line;
}

std::string CommandLineHelp() {
    return "Usage: ostra [--catalog FILE] [VERSION-CODE]\n"
           "BRELO Ostra updates the firmware of AVR boards through the BRELO serial "
           "programming adapter.\n"
           "\n"
           "Options:\n"
           "  --catalog FILE  show the catalog FILE; its Firmware/ and Images/ folders lie beside "
           "it\n"
           "  -h, --help      print this help and exit\n"
           "  --version       print the program's version (e.g. 1.0.0 B31) and exit\n"
           "\n"
           "VERSION-CODE selects the catalog item whose version pattern fits it (A51xV, say). "
           "When\n"
           "ostra already runs, that window comes to the front and this start ends.\n"
           "\n"
           "Without --catalog, the catalog is the first of:\n"
           "  ostra.INI beside the program (a maker's bundle of program and catalog),\n"
           "  ostra.INI in " +
           UserDataFolderHelpText() +
           (catalog::LooksForInstalledDemo()
                ? ",\n  the installed demo catalog (share/ostra/demo/ostra.INI).\n"
                : ".\n") +
           "\n"
           "ostra-cli does the same work from a terminal or a script (ostra-cli --help).\n";
}

}  // namespace ostra::forms
