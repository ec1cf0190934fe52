/*
 * Throws the one exception for a failure, with action and reason also kept apart.
 */
#include "platform/FirmwareFile.h"

namespace ostra {

void FirmwareFile::Fail(const char* action, const std::string& reason) const {
    throw FirmwareFileError(
        std::string("Cannot ") + action + " firmware file " + name_ + ": " + reason, action,
        reason);
}

}  // namespace ostra
