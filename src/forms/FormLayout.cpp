/*
 * Computes a rectangle for every control from the window's size and the toolkit's text and frame
 * measures. sized_ holds the designed places plus any sizes set by splitters, while places_ is
 * rebuilt from it on each Arrange, so repeated resizing never accumulates errors. ArrangeChildren
 * settles one parent's children and then descends into them. DragSplitter changes sized_ alone and
 * relies on the places and rooms of the last Arrange, so another Arrange must follow for the drag
 * to show.
 */
#include "forms/FormLayout.h"

#include <algorithm>

namespace ostra::forms {

namespace {

// A group box's row: in from its sides, between its controls, and below them.
constexpr int kFrameSide = 6;
constexpr int kFrameGap = 6;
constexpr int kFrameBelow = 4;

bool IsHorizontal(Align align) {
    return align == Align::kLeft || align == Align::kRight;
}

}  // namespace

// Places are stored by position in the table and looked up by Id, so the two must agree.
FormLayout::FormLayout(const FormTable& table) : table_(table) {
    for (const ControlEntry& control : table.Controls) {
        sized_.push_back(control.Place);
    }
    places_ = sized_;
    // One room per control, and the window's last.
    alignRoom_.assign(table.Controls.size() + 1, Rect{});
}

// The returned reference is to places_ itself, which the next call overwrites.
const std::vector<Rect>& FormLayout::Arrange(Size client, const Measures& measures) {
    places_ = sized_;
    ArrangeChildren(kWindow, client, table_.ClientSize, measures);
    return places_;
}

void FormLayout::ArrangeChildren(ControlId parent, Size size, Size designSize,
                                 const Measures& measures) {
    const std::vector<ControlId> children = table_.ChildrenOf(parent);
    // Widths settle in a pass of their own, because anchors and neighbours below measure from the
    // fitted edges.
    for (const ControlId child : children) {
        FitWidth(child, measures);
        if (table_[child].Kind == ControlKind::kGroupBox) {
            FitFrame(child, measures);
        }
    }
    for (const ControlId child : children) {
        if (table_[child].Alignment == Align::kNone) {
            Anchor(child, size, designSize);
        }
        // Table order matters: a neighbour listed earlier already has its anchored place, while
        // one listed later still has only its fitted one.
        KeepNeighbours(child);
    }
    Insets inside;
    if (parent != kWindow && table_[parent].Border) {
        inside = measures.FrameInsets(parent);
    }
    AlignChildren(children, {inside.Left, inside.Top, size.Width - inside.Left - inside.Right,
                             size.Height - inside.Top - inside.Bottom});
    for (const ControlId child : children) {
        // A group box has placed its own controls.
        if (table_[child].Kind != ControlKind::kGroupBox && !table_.ChildrenOf(child).empty()) {
            // This must follow the alignment, which may have resized the child. The difference
            // between its present and its designed size is what its own controls are anchored by,
            // so a splitter drag counts as growth too.
            const Rect& place = At(child);
            const Rect& design = table_[child].Place;
            ArrangeChildren(child, {place.Width, place.Height}, {design.Width, design.Height},
                            measures);
        }
    }
}

void FormLayout::FitWidth(ControlId id, const Measures& measures) {
    const ControlEntry& control = table_[id];
    Rect& place = At(id);
    switch (control.Width) {
        case WidthRule::kDesign:
            break;
        case WidthRule::kFitCaption: {
            const int needed = measures.TextWidth(id, control.Caption) + 2;
            if (needed <= place.Width) {
                break;
            }
            if (control.TextAlignment == TextAlign::kRight) {
                // The right edge stays and the left one moves out, but not past the parent's edge.
                // With left 10, width 50 and 70 needed, the right edge is 60, so the control gets
                // left 0 and width 60.
                const int right = place.Right();
                place.Left = std::max(0, right - needed);
                place.Width = right - place.Left;
            } else {
                place.Width = needed;
            }
            break;
        }
        case WidthRule::kFitSample:
            place.Width = std::max(place.Width, measures.WidthForText(id, control.Sample));
            break;
    }
}

// Lays out a group box's controls as one row and enlarges the box where they need it. Anchors,
// alignment and neighbours are not applied to these controls. It runs before the box itself is
// anchored or aligned, so a later change of the box's size does not shift the row.
void FormLayout::FitFrame(ControlId frame, const Measures& measures) {
    const std::vector<ControlId> row = table_.ChildrenOf(frame);
    if (row.empty()) {
        return;
    }
    int widths = 0;
    int tallest = 0;
    bool asDesigned = true;
    for (const ControlId id : row) {
        FitWidth(id, measures);
        widths += At(id).Width;
        tallest = std::max(tallest, At(id).Height);
        asDesigned = asDesigned && At(id).Width == sized_[static_cast<std::size_t>(id)].Width;
    }
    const Insets inside = measures.FrameInsets(frame);
    Rect& box = At(frame);
    // Controls that need no more room than designed and lie clear of the frame's border and
    // caption keep the design's places, whatever the toolkit's frame looks like.
    for (const ControlId id : row) {
        const Rect& place = At(id);
        // The controls' places count from the box's outer corner, which is why the insets are
        // compared directly with them.
        asDesigned = asDesigned && place.Left >= inside.Left && place.Top >= inside.Top &&
                     place.Right() <= box.Width - inside.Right &&
                     place.Bottom() <= box.Height - inside.Bottom;
    }
    if (asDesigned) {
        return;
    }
    const int gaps = kFrameGap * static_cast<int>(row.size() - 1);
    // The box only grows. With side insets of 2 and controls 40 and 60 wide, it needs 2 + 6 + 100
    // + 6 + 6 + 2 = 122.
    box.Width =
        std::max(box.Width, inside.Left + kFrameSide + widths + gaps + kFrameSide + inside.Right);
    box.Height = std::max(box.Height, inside.Top + tallest + kFrameBelow + inside.Bottom);

    const int rowWidth = box.Width - inside.Left - inside.Right - 2 * kFrameSide;
    const int rowHeight = box.Height - inside.Top - inside.Bottom - kFrameBelow;
    const int spare = std::max(0, rowWidth - widths - gaps);
    // Spare width is split evenly before, between and after the controls. If the box above is 140
    // wide, the row has 124, of which 18 are spare, so each of the three shares is 6. The controls
    // then start at 14 and 66, and 14 remain at the right.
    const int share = spare / static_cast<int>(row.size() + 1);
    int left = inside.Left + kFrameSide + share;
    for (const ControlId id : row) {
        Rect& place = At(id);
        place.Left = left;
        // Centred in the height left above the strip that kFrameBelow keeps free.
        place.Top = inside.Top + (rowHeight - place.Height) / 2;
        left += place.Width + kFrameGap + share;
    }
}

// Keeps the designed distance to the anchored edges; both opposite anchors stretch the control,
// the far one alone moves it. In a parent designed 300 wide and now 400, a control at 10 with
// width 280 keeps 10 at its right: it becomes 380 wide with both anchors, or moves to 110 with the
// right one alone.
void FormLayout::Anchor(ControlId id, Size size, Size designSize) {
    const unsigned anchors = table_[id].Anchors;
    Rect& place = At(id);
    const int rightDistance = designSize.Width - place.Right();
    const int bottomDistance = designSize.Height - place.Bottom();
    if ((anchors & kAnchorRight) != 0) {
        if ((anchors & kAnchorLeft) != 0) {
            place.Width = std::max(0, size.Width - rightDistance - place.Left);
        } else {
            place.Left = size.Width - rightDistance - place.Width;
        }
    }
    if ((anchors & kAnchorBottom) != 0) {
        if ((anchors & kAnchorTop) != 0) {
            place.Height = std::max(0, size.Height - bottomDistance - place.Top);
        } else {
            place.Top = size.Height - bottomDistance - place.Height;
        }
    }
}

void FormLayout::KeepNeighbours(ControlId id) {
    const ControlEntry& control = table_[id];
    Rect& place = At(id);
    if (control.After != kNoControl) {
        // Moving the left edge keeps the width, so the right edge moves too; the EndsBefore limit
        // must therefore come second. With a sibling ending at 100 and a gap of 8, a control at 90
        // moves to 108, and a neighbour starting at 170 then cuts its width from 80 to 62.
        place.Left = std::max(place.Left, At(control.After).Right() + control.AfterGap);
    }
    if (control.EndsBefore != kNoControl) {
        place.Width = std::max(0, std::min(place.Width, At(control.EndsBefore).Left - place.Left));
    }
}

void FormLayout::AlignChildren(const std::vector<ControlId>& children, Rect room) {
    if (children.empty()) {
        return;
    }
    // The slot is the parent's Id plus 1, so the window, -1, uses slot 0. The room is saved before
    // any edge takes its part, as DragSplitter needs the whole of it.
    alignRoom_[static_cast<std::size_t>(table_[children.front()].Parent + 1)] = room;
    // Each edge's controls in the order they lie along it, as designed.
    const auto byEdge = [&](Align align) {
        std::vector<ControlId> ids;
        for (const ControlId id : children) {
            if (table_[id].Alignment == align) {
                ids.push_back(id);
            }
        }
        // Controls nearest the edge come first, hence the reversed comparison for bottom and
        // right. The stable sort leaves controls with equal positions in table order. It compares
        // sized_, since KeepNeighbours may already have shifted the current places.
        std::stable_sort(ids.begin(), ids.end(), [&](ControlId a, ControlId b) {
            const Rect& x = sized_[static_cast<std::size_t>(a)];
            const Rect& y = sized_[static_cast<std::size_t>(b)];
            switch (align) {
                case Align::kTop:
                    return x.Top < y.Top;
                case Align::kBottom:
                    return x.Top > y.Top;
                case Align::kLeft:
                    return x.Left < y.Left;
                case Align::kRight:
                    return x.Left > y.Left;
                default:
                    return false;
            }
        });
        return ids;
    };
    // The size a control on an edge may take: a splitter after it keeps its room beyond.
    const auto limited = [&](ControlId id, int wanted, int roomSize) {
        for (const ControlId other : children) {
            if (table_[other].Kind == ControlKind::kSplitter && SplitterTarget(other) == id) {
                const Rect& splitter = sized_[static_cast<std::size_t>(other)];
                const int splitterSize =
                    IsHorizontal(table_[other].Alignment) ? splitter.Width : splitter.Height;
                const int minSize = table_[other].MinSize;
                // With 300 wanted in a room of 320, a splitter of 4 and a minimum of 50, the
                // control gets 320 - 4 - 50 = 266. In a room too small for both sides its own
                // minimum wins.
                return std::max(minSize, std::min(wanted, roomSize - splitterSize - minSize));
            }
        }
        return wanted;
    };
    // Top and bottom controls take the full width first, so left and right ones only share the
    // height between them. Each pass shrinks room for the next.
    for (const ControlId id : byEdge(Align::kTop)) {
        const int height = limited(id, At(id).Height, room.Height);
        At(id) = {room.Left, room.Top, room.Width, height};
        room.Top += height;
        room.Height -= height;
    }
    for (const ControlId id : byEdge(Align::kBottom)) {
        const int height = At(id).Height;
        At(id) = {room.Left, room.Bottom() - height, room.Width, height};
        room.Height -= height;
    }
    for (const ControlId id : byEdge(Align::kLeft)) {
        const int width = limited(id, At(id).Width, room.Width);
        At(id) = {room.Left, room.Top, width, room.Height};
        room.Left += width;
        room.Width -= width;
    }
    for (const ControlId id : byEdge(Align::kRight)) {
        const int width = At(id).Width;
        At(id) = {room.Right() - width, room.Top, width, room.Height};
        room.Width -= width;
    }
    for (const ControlId id : byEdge(Align::kClient)) {
        // Edge controls may have used more than the room, so negative sizes are cut to 0. Several
        // client controls would all get this same rectangle.
        At(id) = {room.Left, room.Top, std::max(0, room.Width), std::max(0, room.Height)};
    }
}

// A splitter resizes the nearest control before it in the table with the same parent and
// alignment, so the table must list that control first.
ControlId FormLayout::SplitterTarget(ControlId splitter) const {
    const ControlEntry& control = table_[splitter];
    for (ControlId id = splitter - 1; id >= 0; --id) {
        if (table_[id].Parent == control.Parent && table_[id].Alignment == control.Alignment) {
            return id;
        }
    }
    return kNoControl;
}

void FormLayout::DragSplitter(ControlId splitter, int position) {
    const ControlEntry& control = table_[splitter];
    const ControlId target = SplitterTarget(splitter);
    if (control.Kind != ControlKind::kSplitter || target == kNoControl) {
        return;
    }
    // Before the first Arrange this room is empty, and the size below comes out as MinSize.
    const Rect& room = alignRoom_[static_cast<std::size_t>(control.Parent + 1)];
    const Rect& now = At(target);
    Rect& sized = sized_[static_cast<std::size_t>(target)];
    const Rect& self = sized_[static_cast<std::size_t>(splitter)];
    if (IsHorizontal(control.Alignment)) {
        const int largest = room.Right() - now.Left - self.Width - control.MinSize;
        // The position is in the parent's coordinates. In a room from 0 to 600, with the target at
        // 0, a splitter of 4 and a minimum of 100, the largest width is 496: dragging to 550 gives
        // 496, and dragging to 40 gives 100.
        sized.Width = std::max(control.MinSize, std::min(position - now.Left, largest));
    } else {
        const int largest = room.Bottom() - now.Top - self.Height - control.MinSize;
        sized.Height = std::max(control.MinSize, std::min(position - now.Top, largest));
    }
}

}  // namespace ostra::forms
