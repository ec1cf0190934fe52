// The control tables and the layout rules, with measures a test sets.
#include <gtest/gtest.h>

#include <set>

#include "forms/FormLayout.h"
#include "forms/MainFormTable.h"
#include "forms/ProgFormTable.h"
#include "forms/WarningFormTable.h"

namespace ostra::formstest {
namespace {

using forms::ControlId;
using forms::ControlKind;
using forms::Rect;
using M = forms::MainFormControls;
using P = forms::ProgFormControls;
using W = forms::WarningFormControls;

// Text that needs 5 pixels a character; a control's frame 20 more; group boxes and bordered
// panels keep what Insets says.
class TestMeasures : public forms::Measures {
  public:
    explicit TestMeasures(const forms::FormTable& table) : table_(table) {}
    int TextWidth(ControlId, const std::string& text) const override {
        return CharWidth * static_cast<int>(text.size());
    }
    int WidthForText(ControlId id, const std::string& text) const override {
        return TextWidth(id, text) + 20;
    }
    forms::Insets FrameInsets(ControlId id) const override {
        return table_[id].Kind == ControlKind::kGroupBox ? GroupBoxInsets : PanelInsets;
    }
    int CharWidth = 5;
    forms::Insets GroupBoxInsets{3, 19, 3, 3};
    forms::Insets PanelInsets{3, 3, 3, 3};

  private:
    const forms::FormTable& table_;
};

const forms::FormTable& TableNamed(const std::string& name) {
    for (const forms::FormTable* table :
         {&forms::WarningFormDesign(), &forms::MainFormDesign(), &forms::ProgFormDesign()}) {
        if (table->Name == name) {
            return *table;
        }
    }
    throw std::invalid_argument(name);
}

class TableTest : public testing::TestWithParam<const char*> {};

// A toolkit builds the controls in table order and looks them up by number and name.
TEST_P(TableTest, each_control_is_where_its_number_says_and_follows_its_parent) {
    const forms::FormTable& table = TableNamed(GetParam());
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.Controls.size(); ++i) {
        const forms::ControlEntry& control = table.Controls[i];
        SCOPED_TRACE(control.Name);
        EXPECT_EQ(control.Id, static_cast<ControlId>(i));
        EXPECT_TRUE(names.insert(control.Name).second) << "a second control of the name";
        EXPECT_EQ(table.Find(control.Name), control.Id);
        if (control.Parent != forms::kWindow) {
            EXPECT_LT(control.Parent, control.Id);
            const ControlKind parent = table[control.Parent].Kind;
            EXPECT_TRUE(parent == ControlKind::kPanel || parent == ControlKind::kGroupBox);
        }
        for (const ControlId sibling : {control.After, control.EndsBefore}) {
            if (sibling != forms::kNoControl) {
                EXPECT_EQ(table[sibling].Parent, control.Parent);
            }
        }
        if (control.After != forms::kNoControl) {
            EXPECT_LT(control.After, control.Id) << "placed after a control placed later";
        }
        EXPECT_EQ(control.Kind == ControlKind::kTimer, control.IntervalMs > 0);
    }
    for (const ControlId id : table.TabOrder) {
        EXPECT_TRUE(table[id].TabStop) << table[id].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TableTest,
                         testing::Values("WarningForm", "MainForm", "ProgForm"));

TEST(FormLayoutTest, a_font_that_needs_no_more_room_leaves_the_design_places) {
    const forms::FormTable& table = forms::MainFormDesign();
    TestMeasures measures(table);
    measures.CharWidth = 1;
    forms::FormLayout layout(table);
    const std::vector<Rect>& places = layout.Arrange(table.ClientSize, measures);
    for (const ControlId id :
         {M::TreeView, M::Splitter2, M::Panel1, M::Memo, M::Splitter1, M::ImagePanel, M::Panel2,
          M::ButtonHomepage, M::InstalledButton, M::ButtonUpdate, M::ExitButton}) {
        EXPECT_EQ(places[id], table[id].Place) << table[id].Name;
    }
    // The picture fills its panel inside the border.
    EXPECT_EQ(places[M::Image], (Rect{3, 3, 483, 241}));
}

TEST(FormLayoutTest, the_main_window_grows_around_the_tree_and_the_bottom_panel) {
    const forms::FormTable& table = forms::MainFormDesign();
    TestMeasures measures(table);
    forms::FormLayout layout(table);
    const std::vector<Rect> design = layout.Arrange(table.ClientSize, measures);
    const std::vector<Rect>& places = layout.Arrange({900, 600}, measures);

    EXPECT_EQ(places[M::TreeView], (Rect{0, 0, 137, 537}));
    EXPECT_EQ(places[M::Splitter2], (Rect{137, 0, 4, 537}));
    EXPECT_EQ(places[M::Panel1], (Rect{141, 0, 759, 537}));
    EXPECT_EQ(places[M::Memo], (Rect{0, 0, 759, 137}));
    EXPECT_EQ(places[M::ImagePanel], (Rect{0, 141, 759, 396}));
    EXPECT_EQ(places[M::Panel2], (Rect{0, 537, 900, 63}));
    // Update and Exit keep their distance to the right edge, the rest stays where it was.
    EXPECT_EQ(places[M::ExitButton], (Rect{900 - 7 - 73, 12, 73, 41}));
    EXPECT_EQ(places[M::ButtonUpdate], (Rect{900 - 89 - 97, 12, 97, 41}));
    for (const ControlId id :
         {M::GroupBox2, M::PortBox, M::CheckButton, M::ButtonHomepage, M::InstalledButton}) {
        EXPECT_EQ(places[id], design[id]) << table[id].Name;
    }
}

TEST(FormLayoutTest, splitters_move_their_border_and_keep_room_on_both_sides) {
    const forms::FormTable& table = forms::MainFormDesign();
    TestMeasures measures(table);
    forms::FormLayout layout(table);
    layout.Arrange(table.ClientSize, measures);

    layout.DragSplitter(M::Splitter2, 300);
    layout.DragSplitter(M::Splitter1, 200);
    std::vector<Rect> places = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(places[M::TreeView].Width, 300);
    EXPECT_EQ(places[M::Splitter2].Left, 300);
    EXPECT_EQ(places[M::Panel1], (Rect{304, 0, 326, 388}));
    EXPECT_EQ(places[M::Memo].Height, 200);
    EXPECT_EQ(places[M::ImagePanel], (Rect{0, 204, 326, 184}));

    // Never narrower than 30 pixels, on either side.
    layout.DragSplitter(M::Splitter2, 5);
    layout.DragSplitter(M::Splitter1, -40);
    places = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(places[M::TreeView].Width, 30);
    EXPECT_EQ(places[M::Memo].Height, 30);
    layout.DragSplitter(M::Splitter2, 10000);
    layout.DragSplitter(M::Splitter1, 10000);
    places = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(places[M::Panel1].Width, 30);
    EXPECT_EQ(places[M::ImagePanel].Height, 30);

    // A wide tree gives way when the window gets narrower, down to its own 30 pixels.
    layout.Arrange({900, 451}, measures);
    layout.DragSplitter(M::Splitter2, 600);
    places = layout.Arrange({900, 451}, measures);
    EXPECT_EQ(places[M::TreeView].Width, 600);
    places = layout.Arrange({500, 451}, measures);
    EXPECT_EQ(places[M::TreeView].Width, 500 - 4 - 30);
    EXPECT_EQ(places[M::Panel1].Width, 30);
    places = layout.Arrange({900, 451}, measures);
    EXPECT_EQ(places[M::TreeView].Width, 600);
}

// As Qt's Fusion style with an 11-pixel font lays out the frames: 3 pixels at the sides, 19
// for the caption, 3 below.
TEST(FormLayoutTest, group_boxes_hold_their_controls_in_a_row_inside_their_frame) {
    const forms::FormTable& table = forms::ProgFormDesign();
    TestMeasures measures(table);
    forms::FormLayout layout(table);
    const std::vector<Rect>& places = layout.Arrange(table.ClientSize, measures);
    // Controls as designed and clear of the frame's border and caption keep the table's places.
    EXPECT_EQ(places[P::GroupBox1], (Rect{8, 8, 393, 49}));
    EXPECT_EQ(places[P::StatusLabel], table[P::StatusLabel].Place);
    EXPECT_EQ(places[P::GroupBox2], (Rect{8, 64, 393, 49}));
    EXPECT_EQ(places[P::ProgressBar], table[P::ProgressBar].Place);

    // A caption that reaches into the design's places: room to spare is spread before and
    // after, and the frame grows to hold a control with 6 pixels at each side of it.
    measures.GroupBoxInsets = {3, 25, 3, 3};
    std::vector<Rect> spread = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(spread[P::GroupBox1], (Rect{8, 8, 393, 25 + 20 + 4 + 3}));
    EXPECT_EQ(spread[P::StatusLabel], (Rect{3 + 6 + 3, 25, 369, 20}));
    EXPECT_EQ(spread[P::GroupBox2], (Rect{8, 64, 3 + 6 + 377 + 6 + 3, 49}));
    EXPECT_EQ(spread[P::ProgressBar], (Rect{3 + 6, 25, 377, 17}));

    // A frame whose caption needs more room grows downwards.
    measures.GroupBoxInsets = {3, 30, 3, 3};
    const std::vector<Rect>& taller = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(taller[P::GroupBox1].Height, 30 + 20 + 4 + 3);
    EXPECT_GE(taller[P::StatusLabel].Top, 30);
}

TEST(FormLayoutTest, the_port_box_fits_its_sample_and_the_buttons_after_it_make_room) {
    const forms::FormTable& table = forms::MainFormDesign();
    TestMeasures measures(table);
    forms::FormLayout layout(table);
    // "SIM:ATmega2560": 14 characters of 5 pixels and 20 for the box's frame and button.
    std::vector<Rect> places = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(places[M::PortBox].Width, 90);
    // Its frame: 3 + 6 + 90 + 6 + 49 + 6 + 3 wide; two controls share the row side by side.
    // and 19 + 25 + 4 + 3 high.
    EXPECT_EQ(places[M::GroupBox2], (Rect{8, 6, 163, 51}));
    EXPECT_EQ(places[M::PortBox].Left, 9);
    EXPECT_EQ(places[M::CheckButton].Left, 9 + 90 + 6);
    EXPECT_EQ(places[M::ButtonHomepage].Left, 209);

    measures.CharWidth = 10;
    places = layout.Arrange(table.ClientSize, measures);
    EXPECT_EQ(places[M::PortBox].Width, 160);
    EXPECT_EQ(places[M::GroupBox2].Width, 233);
    EXPECT_EQ(places[M::ButtonHomepage].Left, 8 + 233 + 9);
    EXPECT_EQ(places[M::InstalledButton].Left, places[M::ButtonHomepage].Right() + 11);
    EXPECT_LT(places[M::InstalledButton].Right(), places[M::ButtonUpdate].Left);
}

TEST(FormLayoutTest, captions_wider_than_designed_push_their_neighbours_within_bounds) {
    const forms::FormTable& warning = forms::WarningFormDesign();
    TestMeasures measures(warning);
    forms::FormLayout warningLayout(warning);
    // A right-aligned caption keeps its right edge and grows to the left, never past the edge.
    std::vector<Rect> places = warningLayout.Arrange(warning.ClientSize, measures);
    EXPECT_EQ(places[W::Label1], warning[W::Label1].Place);
    EXPECT_EQ(places[W::Label2], warning[W::Label2].Place);
    measures.CharWidth = 6;
    places = warningLayout.Arrange(warning.ClientSize, measures);
    const int needed = 6 * static_cast<int>(warning[W::Label1].Caption.size()) + 2;
    ASSERT_GT(needed, 349);
    EXPECT_EQ(places[W::Label1], (Rect{421 - needed, 255, needed, 13}));
    measures.CharWidth = 20;
    places = warningLayout.Arrange(warning.ClientSize, measures);
    EXPECT_EQ(places[W::Label1], (Rect{0, 255, 421, 13}));

    // The chip's name follows its caption and stops at the button.
    const forms::FormTable& prog = forms::ProgFormDesign();
    TestMeasures progMeasures(prog);
    forms::FormLayout progLayout(prog);
    places = progLayout.Arrange(prog.ClientSize, progMeasures);
    EXPECT_EQ(places[P::Label1], prog[P::Label1].Place);
    EXPECT_EQ(places[P::ChipLabel], prog[P::ChipLabel].Place);
    progMeasures.CharWidth = 20;
    places = progLayout.Arrange(prog.ClientSize, progMeasures);
    EXPECT_EQ(places[P::Label1], (Rect{16, 128, 222, 16}));
    EXPECT_EQ(places[P::ChipLabel], (Rect{238, 128, 288 - 238, 16}));
}

}  // namespace
}  // namespace ostra::formstest
