#include "forms/WarningForm.h"

#include "catalog/CatalogReader.h"
#include "catalog/CatalogText.h"
#include "catalog/ItemInfo.h"
#include "forms/MainForm.h"
#include "forms/ProgramVersion.h"
#include "forms/TextCase.h"

namespace ostra::forms {

TWarningForm::TWarningForm(const AppEnvironment& environment, Toolkit& toolkit, Forms& forms)
    : Form(toolkit, WarningFormDesign(), nullptr), environment_(environment), forms_(forms) {}

void TWarningForm::FormShow() {
    std::vector<std::string> lines;
    {
        const catalog::CatalogReader catalog(environment_.CatalogPath);
        for (const std::string& line : catalog::ConfirmationLines(catalog)) {
            lines.push_back(catalog::DecodeCatalogText(line));
        }
    }
    Window().SetLines(Memo, lines);
    Window().SetCaption(ConfirmationCaption(OwnFileVersion()));
}

// The dialog is the program's main window: whenever it closes, the program ends.
void TWarningForm::OnClosed() {
    toolkit_.EndApplication();
}

void TWarningForm::OnClick(ControlId id) {
    if (id == BtnOk) {
        BtnOkClick();
    }
}

void TWarningForm::OnMouseDown(ControlId id, Modifiers held) {
    if (id == Image) {
        ImageMouseDown(held);
    }
}

void TWarningForm::OnDoubleClick(ControlId id) {
    if (id == Image) {
        ImageDblClick();
    }
}

void TWarningForm::BtnOkClick() {
    const std::string word = LocaleUpper(Window().Text(Edit));
    if (word == "JA" || word == "YES") {
        Window().Hide();
        forms_.MainForm->ProductionMode = false;
        forms_.MainForm->ShowModal();
    }
    // A wrong word ends the program at once, without a second try.
    Window().Close();
}

void TWarningForm::ImageMouseDown(Modifiers held) {
    ImageShift = held;
}

// The picture's hidden way in: no word is asked for, and the dialog stays hidden rather than
// closed; the main window's closing ends the program.
void TWarningForm::ImageDblClick() {
    Window().Hide();
    if ((ImageShift & ProductionKeys) == ProductionKeys) {
        forms_.MainForm->ProductionMode = true;
    }
    forms_.MainForm->ShowModal();
}

}  // namespace ostra::forms
