#pragma once

#include <ctime>

namespace ostra {

// The calendar time in the machine's time zone (thread-safe).
std::tm LocalCalendarTime(std::time_t seconds);

}  // namespace ostra
