#pragma once

#include <ctime>
#include <string>

namespace ostra {

// The calendar time in the machine's time zone (thread-safe).
std::tm LocalCalendarTime(std::time_t seconds);
// "2026-12-16 06:15:43" in the machine's time zone, as lines for people show a moment.
std::string LocalDateTimeText(std::time_t seconds);

}  // namespace ostra
