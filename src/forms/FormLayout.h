#pragma once

#include <vector>

#include "forms/ControlTable.h"
#include "forms/FormWindow.h"
#include "forms/Geometry.h"

namespace ostra::forms {

// Where a window's controls go: the design places of its table, with the rules the design's
// form library follows (alignment to the parent's edges, anchors, splitters), and the rules
// that let a toolkit's fonts and frames differ from the design's:
// - a control that must show a caption or sample text whole is widened to it, as the toolkit
//   measures it; a right-aligned caption grows to the left;
// - a control placed after a sibling keeps its distance to that sibling's right edge, and one
//   that ends before a sibling never reaches into it;
// - a group box keeps its controls at their design places while none needs more room than
//   designed and all lie clear of its border and caption (as the toolkit reports them), so
//   that every toolkit draws such a frame as the table has it; otherwise it holds them in one
//   row inside that room: 6 pixels in from its sides and 6 apart, the spare room spread
//   evenly before, between and after them, each centred in the row's height; the box grows
//   where the row needs more room than the design gave it.
// Places are relative to the parent's client area.
class FormLayout {
  public:
    explicit FormLayout(const FormTable& table);

    // Every control's place for the window's client size.
    const std::vector<Rect>& Arrange(Size client, const Measures& measures);
    // Those of the last Arrange.
    const std::vector<Rect>& Places() const { return places_; }
    Rect PlaceOf(ControlId id) const { return places_.at(static_cast<std::size_t>(id)); }

    // Moves a splitter so that its left (or top) edge lies at position in its parent, as far
    // as the controls beside it keep the splitter's MinSize; the next Arrange shows it.
    void DragSplitter(ControlId splitter, int position);

  private:
    void ArrangeChildren(ControlId parent, Size size, Size designSize, const Measures& measures);
    void FitWidth(ControlId id, const Measures& measures);
    void FitFrame(ControlId frame, const Measures& measures);
    void Anchor(ControlId id, Size size, Size designSize);
    void KeepNeighbours(ControlId id);
    void AlignChildren(const std::vector<ControlId>& children, Rect room);
    // The control a splitter resizes: the one aligned to the same edge just before it.
    ControlId SplitterTarget(ControlId splitter) const;
    Rect& At(ControlId id) { return places_[static_cast<std::size_t>(id)]; }

    const FormTable& table_;
    // The design places, with the sizes that splitters have changed.
    std::vector<Rect> sized_;
    std::vector<Rect> places_;
    // The room each parent's aligned children shared at the last Arrange.
    std::vector<Rect> alignRoom_;
};

}  // namespace ostra::forms
