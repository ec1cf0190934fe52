#include "platform/LocalTime.h"

namespace ostra {

std::string LocalDateTimeText(std::time_t seconds) {
    const std::tm local = LocalCalendarTime(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<std::time_t> LocalDayStart(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;  // whatever the zone says for that day
    const std::time_t seconds = std::mktime(&local);
    // mktime moves a day past its month's end into the next month: not the day asked for.
    if (seconds == static_cast<std::time_t>(-1) || local.tm_year != year - 1900 ||
        local.tm_mon != month - 1 || local.tm_mday != day) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace ostra
