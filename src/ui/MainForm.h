#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/ItemTree.h"
#include "ui/AnchoredPanel.h"
#include "ui/AppEnvironment.h"
#include "ui/Forms.h"
#include "ui/PictureView.h"
#include "ui/PortWatcher.h"

namespace ostra::ui {

// Where the user picks what to program: the catalog's tree, the selected item's picture,
// versions and texts, the serial port, and the buttons.
class TMainForm : public QWidget {
    Q_OBJECT

  public:
    TMainForm(AppEnvironment& environment, Forms& forms);

    // Shows the window modally and returns when it has closed.
    void ShowModal();
    // Selects the item that a version code names (the last match in tree order).
    void SelectItemByVersion(const std::string& code);

    bool ProductionMode = false;

    QTreeWidget* TreeView;
    QSplitter* Splitter2;
    QWidget* Panel1;
    QPlainTextEdit* Memo;
    QSplitter* Splitter1;
    QFrame* ImagePanel;
    QLabel* ImagePanelText;
    PictureView* Image;
    AnchoredPanel* Panel2;
    QGroupBox* GroupBox2;
    QComboBox* PortBox;
    QPushButton* CheckButton;
    // Beside "Check": reads which version the board holds for the selected item.
    QPushButton* InstalledButton;
    QPushButton* ButtonHomepage;
    QPushButton* ButtonUpdate;
    QPushButton* ExitButton;
    // Reports a selection change 50 ms after the last one.
    QTimer* ChangeDelay;

  signals:
    void ApplicationEndRequested();
    void Closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void FormShow();
    void FormClose();
    void FillTree();
    void TreeViewChange(QTreeWidgetItem* node);
    void ShowItemInfo(int itemNumber);
    void ButtonHomepageClick();
    void ButtonUpdateClick();
    void ExitButtonClick();
    void CheckButtonClick();
    void InstalledButtonClick();
    void ShowInstalledLine(const QString& line);
    void OpenHomepage(const std::string& address);
    void PrepareItem(int itemNumber);
    // The port box: the machine's ports with what they are, and the choice among them.
    void ListSerialPorts();
    int PortIndex(const QString& name) const;
    void SelectPort(const QString& wanted);
    void PortsChanged();
    void ShowPortTip();

    AppEnvironment& environment_;
    Forms& forms_;
    std::string catalogFolder_;
    catalog::CatalogReader Catalog;
    std::string Language;
    std::string CurrentHomepage;
    catalog::ItemTree tree_;
    std::vector<SerialPortInfo> ports_;
    PortWatcher* portWatcher_ = nullptr;
    // The info panel holds an "Installed Version: " line for the item it shows.
    bool installedLineShown_ = false;
};

}  // namespace ostra::ui
