/*
 * Converts a time stamp to calendar fields in the local time zone.
 */
#include "platform/LocalTime.h"

namespace ostra {

std::tm LocalCalendarTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace ostra
