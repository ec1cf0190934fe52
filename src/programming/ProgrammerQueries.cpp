/*
 * Runs two short questions to the programmer, each on a link of its own that is destroyed on
 * return. An EProgError becomes part of the result instead of reaching the caller; other
 * exceptions pass through.
 */
#include "programming/ProgrammerQueries.h"

#include <memory>

#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"

namespace ostra {

QueryResult CheckProgrammer(PortOpener& ports, const std::string& portName,
                            const std::function<void(const std::string&)>& whileOpen) {
    auto link = std::make_unique<TRavaRava>(&ports);
    try {
        link->OpenPort(portName);
        link->ResetProgrammer();
        std::string identity = link->GetProgrammerVersion();
        // This call is inside the try, so an EProgError thrown by the callback is also returned as
        // the query's error, without the identity.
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
        ConnectLink(*link, portName);
        std::string name = link->Chip().Name;
        link->LeaveProgrammingMode();
        return {name, std::nullopt};
    } catch (const EProgError& error) {
        return {"", error};
    }
}

}  // namespace ostra
