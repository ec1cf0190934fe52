#pragma once

#include <string>

namespace ostra {

// This machine's host name, as a series' store names it; empty when the system gives none.
std::string ThisHostName();

}  // namespace ostra
