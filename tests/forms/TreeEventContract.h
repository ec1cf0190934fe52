#pragma once

#include <string>
#include <vector>

#include "forms/FormWindow.h"

namespace ostra::formstest {

// Walks a tree of a window that the toolkit makes through the steps of the tree's event contract
// (forms/FormWindow.h: SetTree and SelectNode) and returns every step where the window broke
// it, described; empty when it kept it. The same walk runs on every toolkit, the fake included.
std::vector<std::string> TreeEventContractBreaches(forms::Toolkit& toolkit);

}  // namespace ostra::formstest
