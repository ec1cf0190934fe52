/*
 * Answers two short questions over a link made for that one call. An EProgError comes back as a
 * value in the result, beside an empty text, so callers test the error instead of catching it.
 */
#include "programming/Queries.h"

#include <memory>

#include "programmer/RavaRava.h"

namespace ostra {

QueryResult CheckProgrammer(PortOpener& ports, const std::string& portName,
                            const std::function<void(const std::string&)>& whileOpen) {
    auto link = std::make_unique<TRavaRava>(&ports);
    try {
        link->OpenPort(portName);
        link->ResetProgrammer();
        std::string identity = link->GetProgrammerVersion();
        // An empty callback is skipped. The link object still exists while it runs, and an
        // EProgError thrown from it also ends up in the result.
        if (whileOpen) {
            whileOpen(identity);
        }
        return {identity, std::nullopt};
    } catch (const EProgError& error) {
        return {"", error};
    }
}

QueryResult QueryChipType(PortOpener& ports, const std::string& portName) {
    auto link = std::make_unique<TRavaRava>(&ports);
    try {
        link->OpenPort(portName);
        link->ResetProgrammer();
        link->SetPortTime(100);
        link->EnterProgrammingMode();
        std::string name = link->ReadChipType();
        link->LeaveProgrammingMode();
        return {name, std::nullopt};
    } catch (const EProgError& error) {
        return {"", error};
    }
}

}  // namespace ostra
