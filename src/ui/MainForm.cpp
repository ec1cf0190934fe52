/*
 * Runs the main window from its first showing to its closing. Showing it lists the ports, picks
 * the language, fills the tree and selects the item for the given version code. A changed
 * selection passes through the ChangeDelay timer to TreeViewChange, which fills the picture, the
 * memo and the homepage button. The buttons for the board put the port's name into the Parameters
 * of the shared ProgForm before they use it. Closing stores the port and ends the loop in
 * ShowModal.
 */
#include "ui/MainForm.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QUrl>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/ItemInfo.h"
#include "platform/InstanceMessage.h"
#include "programming/VersionSearch.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgForm.h"
#include "ui/TreeViewData.h"
#include "ui/UiText.h"
#include "ui/WarningForm.h"

namespace ostra::ui {

namespace {

// The application's title, and which catalog is shown when it is not the one beside the program.
QString MainCaption(const std::string& catalogNote) {
    QString caption = QString::fromUtf8(kApplicationTitle);
    if (!catalogNote.empty()) {
        caption += QStringLiteral(" \u2014 ") + QString::fromLocal8Bit(catalogNote);
    }
    return caption;
}

}  // namespace

// Both arguments are kept as references and must outlive the window. BuildControls comes first in
// the body because the connections need the controls it creates.
TMainForm::TMainForm(AppEnvironment& environment, Forms& forms)
    : QWidget(nullptr, Qt::Window),
      environment_(environment),
      forms_(forms),
      catalogFolder_(catalog::FolderOf(environment.CatalogPath)),
      Catalog(environment.CatalogPath) {
    BuildControls();

    // Each change restarts the timer, so changes at 0, 30 and 60 ms lead to a single
    // TreeViewChange at about 110 ms, and running through the tree does not load every picture.
    connect(TreeView, &QTreeWidget::currentItemChanged, ChangeDelay, qOverload<>(&QTimer::start));
    connect(ChangeDelay, &QTimer::timeout, this,
            [this] { Guarded(this, [this] { TreeViewChange(TreeView->currentItem()); }); });
    connect(ButtonHomepage, &QPushButton::clicked, this, &TMainForm::ButtonHomepageClick);
    // Exceptions must not leave a slot and pass through Qt's event loop, so handlers that can fail
    // run inside Guarded.
    connect(ButtonUpdate, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { ButtonUpdateClick(); }); });
    connect(ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
    connect(CheckButton, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { CheckButtonClick(); }); });
    connect(InstalledButton, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { InstalledButtonClick(); }); });
}

// A plain QWidget has no exec(), so a local event loop does the waiting until closeEvent emits
// Closed.
void TMainForm::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    if (const QScreen* desktop = screen()) {
        // With a free area of 1920 by 1040 at the origin and a window of 630 by 451, this gives
        // (959, 519) minus (314, 225), so the corner goes to (645, 294).
        move(desktop->availableGeometry().center() - rect().center());
    }
    QEventLoop loop;
    connect(this, &TMainForm::Closed, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimized window.
    // Filling the form again then would lose the selection.
    if (!event->spontaneous()) {
        Guarded(this, [this] { FormShow(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    // Emitted last, after the port has been stored, because it lets ShowModal return.
    emit Closed();
}

void TMainForm::FormShow() {
    setWindowTitle(MainCaption(environment_.CatalogNote));

    ListSerialPorts();
    SelectPort(QString::fromStdString(environment_.RememberedPort.Read()));
    // Created once and owned by the window, so showing the form again adds no second watcher.
    if (portWatcher_ == nullptr && environment_.WatchPorts) {
        if (std::unique_ptr<PortMonitor> monitor = environment_.WatchPorts()) {
            portWatcher_ = new PortWatcher(std::move(monitor), this);
            connect(portWatcher_, &PortWatcher::PortsChanged, this, &TMainForm::PortsChanged);
        }
    }

    const QString word =
        forms_.WarningForm != nullptr ? forms_.WarningForm->ConfirmationWord() : QString();
    // Any other word, or no warning form at all, gives "ge".
    Language = LocaleUpper(word) == QStringLiteral("YES") ? "en" : "ge";

    FillTree();
    SelectItemByVersion(environment_.VersionCode);
}

// The tree widget gets its groups and items in the order of tree_, because SelectItemByVersion
// uses positions in tree_ as child indexes. Only items get node data, which is how the other
// methods tell them from groups.
void TMainForm::FillTree() {
    tree_ = catalog::BuildItemTree(Catalog, catalogFolder_, ProductionMode);
    TreeView->clear();
    for (const catalog::GroupNode& group : tree_) {
        auto* groupNode = new QTreeWidgetItem(TreeView, {FromCatalog(group.Name)});
        for (const catalog::ItemNode& item : group.Items) {
            auto* itemNode = new QTreeWidgetItem(groupNode, {FromCatalog(item.Name)});
            AttachNodeData(itemNode, {item.ItemNumber, item.VersionPattern});
        }
    }
}

// A code that matches nothing leaves the selection as it is.
void TMainForm::SelectItemByVersion(const std::string& code) {
    if (const auto position = catalog::FindItemByVersionCode(tree_, code)) {
        QTreeWidgetItem* group = TreeView->topLevelItem(static_cast<int>(position->Group));
        QTreeWidgetItem* node = group->child(static_cast<int>(position->Item));
        group->setExpanded(true);
        TreeView->setCurrentItem(node);
        TreeView->scrollToItem(node);
    }
    if (isVisible()) {
        TreeView->setFocus();
    }
}

void TMainForm::TreeViewChange(QTreeWidgetItem* node) {
    if (node == nullptr) {
        return;
    }
    if (const auto data = NodeData(node)) {
        ShowItemInfo(data->ItemNumber);
        return;
    }
    // A group: the homepage button keeps what the last item set.
    Image->hide();
    Memo->clear();
    installedLineShown_ = false;
}

void TMainForm::ShowItemInfo(int itemNumber) {
    const std::string section = catalog::ItemSection(itemNumber);
    const std::string imageValue = Catalog.Read(section, "Image");
    CurrentHomepage = Catalog.Read(section, "Homepage");
    ButtonHomepage->setEnabled(!CurrentHomepage.empty());

    // The picture lies over the text label in the same cell, so it is hidden when there is nothing
    // to load or loading fails, and the label shows through.
    Image->show();
    if (!imageValue.empty() &&
        Image->Load(QString::fromStdString(catalog::PicturePath(catalogFolder_, imageValue)))) {
        ImagePanelText->clear();
    } else {
        Image->hide();
        ImagePanelText->setText(QStringLiteral("No Image available"));
    }

    QStringList lines;
    // This must stay the first line, since ShowInstalledLine puts its result right below it.
    lines << QStringLiteral("Application Version: ") +
                 FromCatalog(catalog::ItemVersionText(Catalog, catalogFolder_, itemNumber,
                                                      GetFirmwareVersion));
    lines << FromCatalog(catalog::ItemInfoLines(Catalog, itemNumber, Language));
    Memo->setPlainText(lines.join('\n'));
    // The new text has replaced any installed line, so the next result must insert one, not
    // overwrite the second line.
    installedLineShown_ = false;
    Memo->moveCursor(QTextCursor::Start);
    Memo->ensureCursorVisible();
}

void TMainForm::ButtonHomepageClick() {
    OpenHomepage(CurrentHomepage);
}

void TMainForm::OpenHomepage(const std::string& address) {
    const QString text = FromCatalog(address);
    if (!QDesktopServices::openUrl(QUrl::fromUserInput(text))) {
        ShowErrorBox(this, QStringLiteral("No web browser could be started to open %1.").arg(text));
    }
}

// A selected group has no node data, so the button does nothing for it.
void TMainForm::ButtonUpdateClick() {
    if (const auto data = NodeData(TreeView->currentItem())) {
        PrepareItem(data->ItemNumber);
    }
}

void TMainForm::ExitButtonClick() {
    close();
}

void TMainForm::CheckButtonClick() {
    forms_.ProgForm->Parameters.PortName = ToCore(PortBox->currentText());
    forms_.ProgForm->CheckProgrammer();
}

void TMainForm::FormClose() {
    environment_.RememberedPort.Write(ToCore(PortBox->currentText()));
    emit ApplicationEndRequested();
}

}  // namespace ostra::ui
