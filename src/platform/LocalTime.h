#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace ostra {

// The calendar time in the machine's time zone (thread-safe).
std::tm LocalCalendarTime(std::time_t seconds);
// "2026-12-16 06:15:43" in the machine's time zone, as lines for people show a moment.
std::string LocalDateTimeText(std::time_t seconds);
// The first moment of a day in the machine's time zone; nothing for a day the calendar lacks
// (2026-02-30) or one before 1970.
std::optional<std::time_t> LocalDayStart(int year, int month, int day);

}  // namespace ostra
