/*
 * Sorts messages from other programs by kind and passes them to the main form or to the window
 * that should come forward.
 */
#include "ui/qt/InstanceRequests.h"

#include <QApplication>
#include <QWidget>

#include "platform/InstanceChannel.h"
#include "ui/qt/InstanceServer.h"
#include "ui/qt/FormWindow.h"

namespace ostra::ui {

void ConnectInstanceRequests(InstanceServer& server, forms::ProgramWindows& program) {
    QObject::connect(&server, &InstanceServer::MessageReceived, &server,
                     [&program](uint32_t kind, const std::string& text) {
                         HandleInstanceMessage(program, kind, text);
                     });
}

void HandleInstanceMessage(forms::ProgramWindows& program, uint32_t kind, const std::string& text) {
    if (kind == kVersionCodeMessage) {
        program.MainForm().VersionCodeReceived(text);
    } else if (kind == kBringToFrontMessage) {
        BringToFront(program);
    }
}

void BringToFront(forms::ProgramWindows& program) {
    // A box over the window the user works in is what the user answers first.
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) {
        // A front window that is null or no QtFormWindow leaves the target null, and the request
        // then does nothing.
        target = dynamic_cast<QtFormWindow*>(program.FrontWindow());
    }
    if (target == nullptr) {
        return;
    }
    // Raising works on top-level windows, so the one holding the target is used.
    QWidget* window = target->window();
    if (window->isMinimized()) {
        QApplication::alert(window);
        return;
    }
    window->raise();
    window->activateWindow();
}

}  // namespace ostra::ui
