#include "platform/LocalTime.h"

namespace ostra {

std::string LocalDateTimeText(std::time_t seconds) {
    const std::tm local = LocalCalendarTime(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace ostra
