#pragma once

#include <memory>
#include <string>

#include "forms/ControlTable.h"
#include "forms/FormLayout.h"
#include "forms/FormWindow.h"

namespace ostra::forms {

// What every window's form shares: its window, made by the toolkit from the table, the
// layout of its controls, and the standard boxes.
class Form : public FormEvents {
  public:
    FormWindow& Window() { return *window_; }
    const FormWindow& Window() const { return *window_; }
    const FormTable& Table() const { return table_; }
    const FormLayout& Layout() const { return layout_; }

  protected:
    Form(Toolkit& toolkit, const FormTable& table, FormWindow* owner);

    void OnResized(Size client) override;
    void OnSplitterDragged(ControlId id, int position) override;
    // A failure that is not a link error, as the application's general display shows it.
    void ShowFailure(const std::string& message) override;

    // The platform's standard boxes, each with the single button OK, over this window.
    void ShowInformation(const std::string& text);
    void ShowError(const std::string& text);
    // The plain message box, captioned with the application's title.
    void ShowPlainMessage(const std::string& text);

    Toolkit& toolkit_;

  private:
    void PlaceControls();

    const FormTable& table_;
    FormLayout layout_;
    std::unique_ptr<FormWindow> window_;
    Size client_;
};

// Keeps a button disabled while a job it started runs, then enables it and gives it the
// focus, so that the keyboard is where the user left it.
class ButtonBusy {
  public:
    ButtonBusy(FormWindow& window, ControlId button);
    ~ButtonBusy();
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

  private:
    FormWindow& window_;
    ControlId button_;
};

}  // namespace ostra::forms
