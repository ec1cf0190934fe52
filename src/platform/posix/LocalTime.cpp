/*
 * Turns a time into local calendar fields without localtime's shared buffer.
 */
#include "platform/LocalTime.h"

namespace ostra {

std::tm LocalCalendarTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace ostra
