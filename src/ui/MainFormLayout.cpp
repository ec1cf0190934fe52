/*
 * Builds the main window's controls and their layout. A splitter holds the tree beside a second
 * splitter with the memo above the picture, and below them lies a panel of fixed height with the
 * port box and the buttons. The panel's controls are placed by coordinates, partly worked out from
 * the width the port frame really got. Signals are connected elsewhere, once BuildControls has
 * returned.
 */
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/AnchoredPanel.h"
#include "ui/CutTextTips.h"
#include "ui/FormFonts.h"
#include "ui/FrameLayout.h"
#include "ui/MainForm.h"

namespace ostra::ui {

namespace {

// Both the starting and the smallest size of the window; the splitter sizes and button positions
// below are worked out for it.
constexpr int kClientWidth = 630;
constexpr int kClientHeight = 451;

// The list shows each port's name with what it is beside it; the box holds the name alone.
void BuildPortList(QComboBox* box) {
    // Column 0 is the name, which the box shows and compares, and column 1 the description.
    // ListSerialPorts casts the box's model back to this type, so the two must change together.
    auto* model = new QStandardItemModel(0, 2, box);
    box->setModel(model);
    auto* list = new QTreeView(box);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    box->setView(list);
    // The header has its sections once the view has the box's model.
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The popup is as wide as its widest line, not as narrow as the box.
    QObject::connect(model, &QStandardItemModel::rowsInserted, list, [list, model] {
        // Runs after each inserted row. Columns of 70 and 200 with a scroll bar of 17 give 70 +
        // 200 + 17 + 8 = 295 pixels.
        int width = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            list->resizeColumnToContents(column);
            width += list->columnWidth(column);
        }
        list->setMinimumWidth(width + list->verticalScrollBar()->sizeHint().width() + 8);
    });
}

// Wide enough for a Linux name such as SIM:ATmega2560 or ttyUSB10.
int PortBoxWidth(const QComboBox* box) {
    // The style adds its own frame and arrow to the text's size, so the width suits whichever
    // style is in use.
    QStyleOptionComboBox option;
    option.initFrom(box);
    // initFrom copies only the general widget state, so this has to be set by hand.
    option.editable = true;
    const QSize text(box->fontMetrics().horizontalAdvance(QStringLiteral("SIM:ATmega2560")) + 4,
                     box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);

    // Controls made without a parent here get one, and with it an owner, when they are added to a
    // splitter or layout.
    TreeView = new QTreeWidget;
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setMouseTracking(true);  // hot tracking
    TreeView->setAttribute(Qt::WA_Hover);
    new CutTextTips(TreeView);

    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    // The memo sets a font of its own, so this one reaches the picture's replacement text.
    Panel1->setFont(DesignFont(QStringLiteral("Arial"), 27));

    Memo = new QPlainTextEdit;
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    // A bar that is always there keeps the wrapping width the same for short and long texts.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setFocusPolicy(Qt::ClickFocus);
    Memo->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 13));
    Memo->setBackgroundRole(QPalette::Window);
    QPalette memoPalette = Memo->palette();
    // A text edit paints its background in the Base colour, so this makes the read-only memo blend
    // into the window.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    Memo->setPalette(memoPalette);

    ImagePanel = new QFrame;
    ImagePanel->setObjectName("ImagePanel");
    ImagePanel->setFrameShape(QFrame::Box);
    ImagePanel->setLineWidth(1);
    auto* imageLayout = new QGridLayout(ImagePanel);
    imageLayout->setContentsMargins(2, 2, 2, 2);
    ImagePanelText = new QLabel(ImagePanel);
    ImagePanelText->setObjectName("ImagePanelText");
    ImagePanelText->setAlignment(Qt::AlignCenter);
    Image = new PictureView(ImagePanel);
    Image->setObjectName("Image");
    // Both go into the same cell, so the picture covers the text while it is shown.
    imageLayout->addWidget(ImagePanelText, 0, 0);
    imageLayout->addWidget(Image, 0, 0);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Memo);
    Splitter1->addWidget(ImagePanel);
    // Extra height goes to the picture while the memo keeps its own.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The height of 451 less the panel's 63 and the handle's 4 leaves 384, which is 137 + 247.
    Splitter1->setSizes({137, 247});
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    panel1Layout->addWidget(Splitter1);

    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName("Splitter2");
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(TreeView);
    Splitter2->addWidget(Panel1);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // With the handle's 4 these add up to the window's width: 137 + 489 + 4 = 630.
    Splitter2->setSizes({137, 489});

    Panel2 = new AnchoredPanel(kClientWidth);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(63);
    GroupBox2 = new QGroupBox(QStringLiteral("Serial Port"), Panel2);
    GroupBox2->setObjectName("GroupBox2");
    PortBox = new QComboBox(GroupBox2);
    PortBox->setObjectName("PortBox");
    PortBox->setEditable(true);
    // Typed names must not become rows, because ShowPortTip uses a row's index as the index into
    // ports_.
    PortBox->setInsertPolicy(QComboBox::NoInsert);
    // Focus by click only keeps the box out of the Tab order.
    PortBox->setFocusPolicy(Qt::ClickFocus);
    BuildPortList(PortBox);
    // Sized before PlaceInFrame, which fixes each control at the size it has then.
    PortBox->resize(PortBoxWidth(PortBox), 21);
    // Only the size of 49 by 25 lasts, since the frame's row layout sets the position.
    CheckButton = Button(QStringLiteral("Check"), "CheckButton", GroupBox2, {80, 16, 49, 25});
    CheckButton->setFocusPolicy(Qt::ClickFocus);
    // If the frame stays 137 wide, its right edge is 144 and the homepage button stands at 209.
    // Only a frame wider than 192 pushes that button, and the one after it, to the right.
    PlaceInFrame(GroupBox2, {PortBox, CheckButton}, {8, 6, 137, 49});
    // Beside the frame, however wide the port's name made it.
    ButtonHomepage = Button(QStringLiteral("Brelo Support"), "ButtonHomepage", Panel2,
                            {std::max(209, GroupBox2->geometry().right() + 10), 12, 97, 41});
    // In the free room before "Update Firmware", so that no control of the window moves for it.
    InstalledButton = Button(QStringLiteral("Installed"), "InstalledButton", Panel2,
                             {ButtonHomepage->geometry().right() + 12, 20, 60, 25});
    InstalledButton->setFocusPolicy(Qt::ClickFocus);
    // Stays disabled until ShowItemInfo finds an item with a homepage.
    ButtonHomepage->setEnabled(false);
    ButtonUpdate =
        Button(QStringLiteral("Update Firmware"), "ButtonUpdate", Panel2, {444, 12, 97, 41});
    ExitButton = Button(QStringLiteral("Exit"), "ExitButton", Panel2, {550, 12, 73, 41});
    // Both buttons were placed for the design width, where Exit ends at 623, 7 pixels before the
    // edge.
    Panel2->AnchorRight(ButtonUpdate);
    Panel2->AnchorRight(ExitButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the splitter all the extra height.
    layout->addWidget(Splitter2, 1);
    layout->addWidget(Panel2, 0);

    // Qt links only widgets of the same window, so this has to follow the layout that brings the
    // panel and the tree into it. Tab goes from Update to Exit, the homepage button and the tree.
    setTabOrder(ButtonUpdate, ExitButton);
    setTabOrder(ExitButton, ButtonHomepage);
    setTabOrder(ButtonHomepage, TreeView);

    ChangeDelay = new QTimer(this);
    ChangeDelay->setObjectName("ChangeDelay");
    // Fires once after the last restart and then rests until the next change.
    ChangeDelay->setSingleShot(true);
    ChangeDelay->setInterval(50);
}

}  // namespace ostra::ui
