#pragma once

#include <optional>
#include <string>

namespace ostra::forms {

// The address a homepage value opens in the browser: an http or https address as it stands,
// or a bare "www." host as an http address. Nothing for any other value (a file, a program, a
// script address): a catalog must not make the desktop start those.
std::optional<std::string> WebAddressOf(const std::string& homepage);

}  // namespace ostra::forms
