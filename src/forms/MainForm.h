#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/ItemTree.h"
#include "forms/AppEnvironment.h"
#include "forms/Form.h"
#include "forms/Forms.h"
#include "forms/MainFormTable.h"
#include "platform/PortList.h"

namespace ostra::forms {

// Where the user picks what to program: the catalog's tree, the selected item's picture,
// versions and texts, the serial port, and the buttons.
class TMainForm : public Form, public MainFormControls {
  public:
    TMainForm(AppEnvironment& environment, Toolkit& toolkit, Forms& forms);

    // Shows the window modally and returns when it has closed.
    void ShowModal() { Window().ShowModal(); }
    // Selects the item that a version code names (the last match in tree order).
    void SelectItemByVersion(const std::string& code);
    // A version code that another program sent: selects as SelectItemByVersion does, and a
    // failure is shown in the window's box, as one in its own events is.
    void VersionCodeReceived(const std::string& code);
    // The machine's ports came or went.
    void PortsChanged();
    // The catalog's items as the tree lists them.
    const catalog::ItemTree& Tree() const { return tree_; }

    bool ProductionMode = false;

  private:
    void OnShown() override { FormShow(); }
    void OnClosed() override { FormClose(); }
    void OnClick(ControlId id) override;
    void OnSelectionChanged(ControlId id) override;
    void OnTimer(ControlId id) override;

    void FormShow();
    void FormClose();
    void FillTree();
    void TreeViewChange(const std::optional<TreeNode>& node);
    void ShowItemInfo(int itemNumber);
    void ButtonHomepageClick();
    void ButtonUpdateClick();
    void ExitButtonClick();
    void CheckButtonClick();
    void InstalledButtonClick();
    void OpenHomepage(const std::string& address);
    void PrepareItem(int itemNumber);
    // The info panel's line for a reading, under the application version, replacing an
    // earlier one.
    void ShowInstalledLine(const std::string& line);

    // The port box: the machine's ports with what they are, and the choice among them.
    void ListSerialPorts();
    std::optional<std::size_t> PortIndex(const std::string& name) const;
    void SelectPort(const std::string& wanted);
    void ShowPortTip();

    AppEnvironment& environment_;
    Forms& forms_;
    std::string catalogFolder_;
    catalog::CatalogReader Catalog;
    std::string Language;
    std::string CurrentHomepage;
    catalog::ItemTree tree_;
    std::vector<SerialPortInfo> ports_;
    bool watchingPorts_ = false;
    // A selection change waits for ChangeDelay.
    bool changePending_ = false;
    // What the info panel's memo shows, and whether its second line is a reading's.
    std::vector<std::string> infoLines_;
    bool installedLineShown_ = false;
};

}  // namespace ostra::forms
