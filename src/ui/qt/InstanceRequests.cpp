#include "ui/qt/InstanceRequests.h"

#include <QApplication>
#include <QWidget>

#include "platform/InstanceChannel.h"
#include "ui/qt/InstanceServer.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/QtToolkit.h"

namespace ostra::ui {

void ConnectInstanceRequests(InstanceServer& server, forms::Program& program, QtToolkit& toolkit) {
    QObject::connect(&server, &InstanceServer::MessageReceived, &server,
                     [&program, &toolkit](uint32_t kind, const std::string& text) {
                         HandleInstanceMessage(program, toolkit, kind, text);
                     });
}

void HandleInstanceMessage(forms::Program& program, QtToolkit& toolkit, uint32_t kind,
                           const std::string& text) {
    if (kind == kVersionCodeMessage) {
        try {
            program.MainForm().SelectItemByVersion(text);
        } catch (const std::exception& failure) {
            ShowFailure(toolkit.Window(forms::MainFormDesign().Name), failure.what());
        }
    } else if (kind == kBringToFrontMessage) {
        BringToFront(toolkit);
    }
}

void BringToFront(QtToolkit& toolkit) {
    QWidget* target = QApplication::activeModalWidget();
    QWidget* confirmation = toolkit.Window(forms::WarningFormDesign().Name);
    if (target == nullptr && confirmation != nullptr && confirmation->isVisible()) {
        target = confirmation;
    }
    if (target == nullptr) {
        return;
    }
    QWidget* window = target->window();
    if (window->isMinimized()) {
        QApplication::alert(window);
        return;
    }
    window->raise();
    window->activateWindow();
}

}  // namespace ostra::ui
