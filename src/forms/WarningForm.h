#pragma once

#include <string>

#include "forms/AppEnvironment.h"
#include "forms/Form.h"
#include "forms/Forms.h"
#include "forms/WarningFormTable.h"

namespace ostra::forms {

// The safety confirmation: the catalog's safety text, and the word that opens the main window
// and picks the language of its texts. As the first window it is the program's main window:
// closing it ends the program.
class TWarningForm : public Form, public WarningFormControls {
  public:
    // Held at the first press of a double-click on the picture, they open the main window in
    // production mode.
    static constexpr Modifiers ProductionKeys = kControlKey | kShiftKey;

    TWarningForm(const AppEnvironment& environment, Toolkit& toolkit, Forms& forms);

    void Show() { Window().Show(); }
    // The word as typed; the main window takes its language from it.
    std::string ConfirmationWord() const { return Window().Text(Edit); }

  private:
    void OnShown() override { FormShow(); }
    void OnClosed() override;
    void OnClick(ControlId id) override;
    void OnMouseDown(ControlId id, Modifiers held) override;
    void OnDoubleClick(ControlId id) override;

    void FormShow();
    void BtnOkClick();
    void ImageMouseDown(Modifiers held);
    void ImageDblClick();

    const AppEnvironment& environment_;
    Forms& forms_;
    // The keys held at the latest press on the picture.
    Modifiers ImageShift = 0;
};

}  // namespace ostra::forms
