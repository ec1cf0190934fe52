/*
 * Runs the main window. On showing, it lists the ports, fixes the language, builds the catalog
 * tree and selects the item for the environment's version code. Clicks arrive by control number
 * and go to their handlers, while a tree selection waits for a timer before an item fills the memo
 * and picture or a group empties them. The kept tree and the window's tree hold groups and items
 * in the same order, so a selected node leads back to its catalog item.
 */
#include "forms/MainForm.h"

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogText.h"
#include "catalog/ItemInfo.h"
#include "forms/CatalogCaption.h"
#include "forms/ProgForm.h"
#include "forms/TextCase.h"
#include "forms/TreeViewData.h"
#include "forms/WarningForm.h"
#include "forms/WebAddress.h"
#include "programming/VersionSearch.h"

namespace ostra::forms {

namespace {

std::vector<std::string> Decoded(const std::vector<std::string>& lines) {
    std::vector<std::string> decoded;
    for (const std::string& line : lines) {
        decoded.push_back(catalog::DecodeCatalogText(line));
    }
    return decoded;
}

}  // namespace

TMainForm::TMainForm(AppEnvironment& environment, Toolkit& toolkit, Forms& forms)
    : Form(toolkit, MainFormDesign(), nullptr),
      environment_(environment),
      forms_(forms),
      catalogFolder_(catalog::FolderOf(environment.CatalogPath)),
      Catalog(environment.CatalogPath) {}

void TMainForm::OnClick(ControlId id) {
    switch (id) {
        case ButtonHomepage:
            ButtonHomepageClick();
            break;
        case ButtonUpdate:
            ButtonUpdateClick();
            break;
        case ExitButton:
            ExitButtonClick();
            break;
        case CheckButton:
            CheckButtonClick();
            break;
        case InstalledButton:
            InstalledButtonClick();
            break;
        default:
            break;
    }
}

// The tree reports a new selection at once; it is shown once it has rested for ChangeDelay.
void TMainForm::OnSelectionChanged(ControlId id) {
    if (id == TreeView) {
        changePending_ = true;
        Window().StartTimer(ChangeDelay);
    }
}

void TMainForm::OnTimer(ControlId id) {
    if (id == ChangeDelay) {
        changePending_ = false;
        // The selection is read when the delay ends, not when it began: moving from item 3 over 4
        // to 5 within the delay loads the picture and texts of item 5 alone.
        TreeViewChange(Window().SelectedNode(TreeView));
    }
}

void TMainForm::FormShow() {
    const MainWindowTitle title =
        MainTitle(environment_.CatalogNote, environment_.CaptionFindsProgram);
    Window().SetCaption(title.Caption);
    if (!title.FootNote.empty()) {
        Window().ShowFootNote(title.FootNote);
    }

    ListSerialPorts();
    // SelectPort searches ports_, so the list must be filled first.
    SelectPort(environment_.RememberedPort.Read());
    // The flag keeps a second showing of the window from registering a second watcher.
    if (!watchingPorts_ && environment_.WatchPorts) {
        watchingPorts_ = true;
        toolkit_.WatchPorts(environment_.WatchPorts(), [this] {
            try {
                PortsChanged();
            } catch (const std::exception& failure) {
                ShowFailure(failure.what());
            }
        });
    }

    const std::string word =
        forms_.WarningForm != nullptr ? forms_.WarningForm->ConfirmationWord() : std::string();
    // Any other word, and the empty one when there is no warning form, gives "ge". This is set
    // before the selection below, since ShowItemInfo picks the texts by Language.
    Language = LocaleUpper(word) == "YES" ? "en" : "ge";

    FillTree();
    SelectItemByVersion(environment_.VersionCode);
}

// tree_ keeps the names as the catalog stores them; the window gets decoded copies at the same
// positions.
void TMainForm::FillTree() {
    tree_ = catalog::BuildItemTree(Catalog, catalogFolder_, ProductionMode);
    std::vector<TreeGroupText> groups;
    for (const catalog::GroupNode& group : tree_) {
        TreeGroupText text{catalog::DecodeCatalogText(group.Name), {}};
        for (const catalog::ItemNode& item : group.Items) {
            text.Items.push_back(catalog::DecodeCatalogText(item.Name));
        }
        groups.push_back(std::move(text));
    }
    Window().SetTree(TreeView, groups);
}

void TMainForm::SelectItemByVersion(const std::string& code) {
    // A code without a match leaves the selection as it was.
    if (const auto position = catalog::FindItemByVersionCode(tree_, code)) {
        Window().SelectNode(TreeView, {position->Group, position->Item});
    }
    if (Window().Visible()) {
        Window().Focus(TreeView);
    }
}

void TMainForm::VersionCodeReceived(const std::string& code) {
    try {
        SelectItemByVersion(code);
    } catch (const std::exception& failure) {
        ShowFailure(failure.what());
    }
}

void TMainForm::TreeViewChange(const std::optional<TreeNode>& node) {
    if (!node) {
        return;
    }
    if (const auto data = NodeData(tree_, node)) {
        ShowItemInfo(data->ItemNumber);
        return;
    }
    // A group: the homepage button keeps what the last item set.
    Window().SetVisible(Image, false);
    infoLines_.clear();
    installedLineShown_ = false;
    Window().SetLines(Memo, infoLines_);
}

void TMainForm::ShowItemInfo(int itemNumber) {
    const std::string section = catalog::ItemSection(itemNumber);
    const std::string imageValue = Catalog.Read(section, "Image");
    CurrentHomepage = Catalog.Read(section, "Homepage");
    Window().SetEnabled(ButtonHomepage, !CurrentHomepage.empty());

    Window().SetVisible(Image, true);
    // An empty value skips the load; that and a failed load both end in the text instead of the
    // picture.
    if (!imageValue.empty() &&
        Window().LoadPicture(Image, catalog::PicturePath(catalogFolder_, imageValue))) {
        Window().SetText(ImagePanel, "");
    } else {
        Window().SetVisible(Image, false);
        Window().SetText(ImagePanel, "No Image available");
    }

    infoLines_ = {"Application Version: " +
                  catalog::DecodeCatalogText(catalog::ItemVersionText(
                      Catalog, catalogFolder_, itemNumber, GetFirmwareVersion))};
    // The vector that Decoded returns lives until the loop ends, so its strings can be moved out.
    for (std::string& line : Decoded(catalog::ItemInfoLines(Catalog, itemNumber, Language))) {
        infoLines_.push_back(std::move(line));
    }
    // The memo was rebuilt without a reading, so the next one is inserted and does not overwrite a
    // catalog line.
    installedLineShown_ = false;
    Window().SetLines(Memo, infoLines_);
}

// Lines {V, a} and a reading R1 give {V, R1, a}; a later R2 gives {V, R2, a}. In an empty list the
// line goes in first, and the end check keeps the assignment from going past the last line.
void TMainForm::ShowInstalledLine(const std::string& line) {
    const auto under = infoLines_.begin() + (infoLines_.empty() ? 0 : 1);
    if (installedLineShown_ && under != infoLines_.end()) {
        *under = line;
    } else {
        infoLines_.insert(under, line);
        installedLineShown_ = true;
    }
    Window().SetLines(Memo, infoLines_);
}

void TMainForm::ButtonHomepageClick() {
    OpenHomepage(CurrentHomepage);
}

void TMainForm::OpenHomepage(const std::string& address) {
    // Decoded before the check, because WebAddressOf has to judge the plain text; the browser gets
    // the address it returned, the messages the decoded text.
    const std::string text = catalog::DecodeCatalogText(address);
    const std::optional<std::string> web = WebAddressOf(text);
    if (!web) {
        ShowError("The homepage " + text + " is no web address (http or https); it is not opened.");
        return;
    }
    if (!toolkit_.OpenAddress(*web)) {
        ShowError("No web browser could be started to open " + text + ".");
    }
}

void TMainForm::ButtonUpdateClick() {
    // For a group NodeData gives nothing, so the click has no effect.
    if (const auto data = NodeData(tree_, Window().SelectedNode(TreeView))) {
        PrepareItem(data->ItemNumber);
    }
}

void TMainForm::ExitButtonClick() {
    Window().Close();
}

void TMainForm::CheckButtonClick() {
    forms_.ProgForm->Parameters.PortName = Window().Text(PortBox);
    forms_.ProgForm->CheckProgrammer();
}

void TMainForm::FormClose() {
    // The next FormShow reads this back and hands it to SelectPort.
    environment_.RememberedPort.Write(Window().Text(PortBox));
    toolkit_.EndApplication();
}

}  // namespace ostra::forms
