#include <QGridLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "ui/AnchoredPanel.h"
#include "ui/FormFonts.h"
#include "ui/MainForm.h"

namespace ostra::ui {

namespace {

constexpr int kClientWidth = 630;
constexpr int kClientHeight = 451;

QPushButton* Button(const QString& caption, const char* name, QWidget* parent, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

}  // namespace

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);

    TreeView = new QTreeWidget;
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setMouseTracking(true);  // hot tracking
    TreeView->setAttribute(Qt::WA_Hover);

    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    Panel1->setFont(DesignFont(QStringLiteral("Arial"), 27));

    Memo = new QPlainTextEdit;
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setFocusPolicy(Qt::ClickFocus);
    Memo->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 13));
    Memo->setBackgroundRole(QPalette::Window);
    QPalette memoPalette = Memo->palette();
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
    imageLayout->addWidget(ImagePanelText, 0, 0);
    imageLayout->addWidget(Image, 0, 0);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Memo);
    Splitter1->addWidget(ImagePanel);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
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
    Splitter2->setSizes({137, 489});

    Panel2 = new AnchoredPanel(kClientWidth);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(63);
    GroupBox2 = new QGroupBox(QStringLiteral("Serial Port"), Panel2);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 6, 137, 49);
    PortBox = new QComboBox(GroupBox2);
    PortBox->setObjectName("PortBox");
    PortBox->setGeometry(8, 20, 65, 21);
    PortBox->setEditable(true);
    PortBox->setInsertPolicy(QComboBox::NoInsert);
    PortBox->setEditText(QStringLiteral("COM1"));
    PortBox->setFocusPolicy(Qt::ClickFocus);
    CheckButton = Button(QStringLiteral("Check"), "CheckButton", GroupBox2, {80, 16, 49, 25});
    CheckButton->setFocusPolicy(Qt::ClickFocus);
    InstalledButton =
        Button(QStringLiteral("Installed"), "InstalledButton", Panel2, {151, 22, 52, 25});
    InstalledButton->setFocusPolicy(Qt::ClickFocus);
    ButtonHomepage =
        Button(QStringLiteral("Brelo Support"), "ButtonHomepage", Panel2, {209, 12, 97, 41});
    ButtonHomepage->setEnabled(false);
    ButtonUpdate =
        Button(QStringLiteral("Update Firmware"), "ButtonUpdate", Panel2, {444, 12, 97, 41});
    ExitButton = Button(QStringLiteral("Exit"), "ExitButton", Panel2, {550, 12, 73, 41});
    Panel2->AnchorRight(ButtonUpdate);
    Panel2->AnchorRight(ExitButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Splitter2, 1);
    layout->addWidget(Panel2, 0);

    setTabOrder(ButtonUpdate, ExitButton);
    setTabOrder(ExitButton, ButtonHomepage);
    setTabOrder(ButtonHomepage, TreeView);

    ChangeDelay = new QTimer(this);
    ChangeDelay->setObjectName("ChangeDelay");
    ChangeDelay->setSingleShot(true);
    ChangeDelay->setInterval(50);
}

}  // namespace ostra::ui
