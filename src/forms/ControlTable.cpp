/*
 * Answers lookups in a window's control table by scanning it or climbing its parent links; each
 * control's Id must equal its index.
 */
#include "forms/ControlTable.h"

namespace ostra::forms {

ControlId FormTable::Find(const std::string& name) const {
    for (const ControlEntry& control : Controls) {
        if (control.Name == name) {
            return control.Id;
        }
    }
    return kNoControl;
}

const FontStyle& FormTable::FontOf(ControlId id) const {
    // The climb ends at kWindow, so parent links must not form a loop.
    for (ControlId at = id; at != kWindow; at = (*this)[at].Parent) {
        if ((*this)[at].Font) {
            return *(*this)[at].Font;
        }
    }
    return Font;
}

std::vector<ControlId> FormTable::ChildrenOf(ControlId parent) const {
    std::vector<ControlId> children;
    for (const ControlEntry& control : Controls) {
        // Only direct children count, not their descendants.
        if (control.Parent == parent) {
            children.push_back(control.Id);
        }
    }
    return children;
}

}  // namespace ostra::forms
