#include "forms/ControlTable.h"

namespace ostra::forms {

ControlId FormSpec::Find(const std::string& name) const {
    for (const ControlSpec& control : Controls) {
        if (control.Name == name) {
            return control.Id;
        }
    }
    return kNoControl;
}

const FontSpec& FormSpec::FontOf(ControlId id) const {
    for (ControlId at = id; at != kWindow; at = (*this)[at].Parent) {
        if ((*this)[at].Font) {
            return *(*this)[at].Font;
        }
    }
    return Font;
}

std::vector<ControlId> FormSpec::ChildrenOf(ControlId parent) const {
    std::vector<ControlId> children;
    for (const ControlSpec& control : Controls) {
        if (control.Parent == parent) {
            children.push_back(control.Id);
        }
    }
    return children;
}

}  // namespace ostra::forms
