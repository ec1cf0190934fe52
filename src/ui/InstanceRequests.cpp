/*
 * Turns messages received by the instance server into actions on the windows, either selecting an
 * item or bringing a window forward.
 */
#include "ui/InstanceRequests.h"

#include <QApplication>
#include <QWidget>

#include "platform/InstanceChannel.h"
#include "ui/InstanceServer.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/WarningForm.h"

namespace ostra::ui {

// The forms are captured by reference and must outlive the connection, which ends with the server.
void ConnectInstanceRequests(InstanceServer& server, Forms& forms) {
    QObject::connect(&server, &InstanceServer::MessageReceived, &server,
                     [&forms](uint32_t kind, const std::string& text) {
                         HandleInstanceMessage(forms, kind, text);
                     });
}

void HandleInstanceMessage(Forms& forms, uint32_t kind, const std::string& text) {
    if (kind == kVersionCodeMessage) {
        Guarded(forms.MainForm, [&] { forms.MainForm->SelectItemByVersion(text); });
    } else if (kind == kBringToFrontMessage) {
        BringToFront(forms);
    }
}

void BringToFront(Forms& forms) {
    // A modal window blocks the others, so it goes first. The main window counts as one while
    // ShowModal runs.
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr && forms.WarningForm != nullptr && forms.WarningForm->isVisible()) {
        target = forms.WarningForm;
    }
    if (target == nullptr) {
        return;
    }
    QWidget* window = target->window();
    // A minimized window is not restored, it only asks for attention.
    if (window->isMinimized()) {
        QApplication::alert(window);
        return;
    }
    window->raise();
    window->activateWindow();
}

}  // namespace ostra::ui
