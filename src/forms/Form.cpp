/*
 * Ties a window to its layout: a resize or a splitter drag changes the layout's input, and
 * PlaceControls then computes all places anew and hands them to the window.
 */
#include "forms/Form.h"

#include "platform/InstanceMessage.h"

namespace ostra::forms {

// The table is kept by reference and must outlive the form. The window receives *this before any
// derived class is constructed, so an event raised during creation would not reach a derived
// override.
Form::Form(Toolkit& toolkit, const FormTable& table, FormWindow* owner)
    : toolkit_(toolkit),
      table_(table),
      layout_(table),
      window_(toolkit.CreateWindow(table, owner, *this)),
      client_(table.ClientSize) {
    PlaceControls();
}

void Form::OnResized(Size client) {
    client_ = client;
    PlaceControls();
}

void Form::OnSplitterDragged(ControlId id, int position) {
    layout_.DragSplitter(id, position);
    PlaceControls();
}

void Form::PlaceControls() {
    const std::vector<Rect>& places = layout_.Arrange(client_, *window_);
    for (const ControlEntry& control : table_.Controls) {
        // Timers are never shown, so the window is given no place for them.
        if (control.Kind != ControlKind::kTimer) {
            window_->Place(control.Id, places[static_cast<std::size_t>(control.Id)]);
        }
    }
}

void Form::ShowFailure(const std::string& message) {
    window_->ShowMessage(MessageKind::kError, kApplicationTitle, message);
}

void Form::ShowInformation(const std::string& text) {
    window_->ShowMessage(MessageKind::kInformation, "Information", text);
}

void Form::ShowError(const std::string& text) {
    window_->ShowMessage(MessageKind::kError, "Error", text);
}

void Form::ShowPlainMessage(const std::string& text) {
    window_->ShowMessage(MessageKind::kPlain, kApplicationTitle, text);
}

ButtonBusy::ButtonBusy(FormWindow& window, ControlId button) : window_(window), button_(button) {
    window_.SetEnabled(button_, false);
}

ButtonBusy::~ButtonBusy() {
    // Enabling comes first, since a disabled control cannot take the focus.
    window_.SetEnabled(button_, true);
    window_.Focus(button_);
}

}  // namespace ostra::forms
