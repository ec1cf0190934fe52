/*
 * Builds modal boxes on the stack and runs them with exec(), so a call returns only after its box
 * has closed. ShowFailure goes through ShowMessageBox and AskYesNo through AskChoice, which leaves
 * one place that sets up a notice and one that sets up a question.
 */
#include "ui/qt/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/InstanceMessage.h"

namespace ostra::ui {

namespace {

QMessageBox::Icon IconOf(forms::MessageKind kind) {
    switch (kind) {
        case forms::MessageKind::kInformation:
            return QMessageBox::Information;
        case forms::MessageKind::kError:
            return QMessageBox::Critical;
        case forms::MessageKind::kPlain:
            break;
    }
    // A kind without a case of its own would also end here, in a box without an icon.
    return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(QWidget* parent, forms::MessageKind kind, const std::string& caption,
                    const std::string& text) {
    QMessageBox box(IconOf(kind), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

bool AskYesNo(QWidget* parent, const std::string& caption, const std::string& text) {
    // The empty wordings make AskChoice take Qt's standard Yes and No buttons.
    return AskChoice(parent, caption, text, {}, {});
}

bool AskChoice(QWidget* parent, const std::string& caption, const std::string& text,
               const std::string& yes, const std::string& no) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::NoButton, parent);
    QPushButton* yesButton = yes.empty()
                                 ? box.addButton(QMessageBox::Yes)
                                 : box.addButton(QString::fromStdString(yes), QMessageBox::YesRole);
    QPushButton* noButton = no.empty()
                                ? box.addButton(QMessageBox::No)
                                : box.addButton(QString::fromStdString(no), QMessageBox::NoRole);
    // Enter answers nothing: the user must pick one.
    for (QPushButton* button : {yesButton, noButton}) {
        // Clearing the default alone is not enough: an auto-default button becomes the dialog's
        // default when it gets the focus.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.exec();
    // Compared by pointer, which works alike for a standard button and one with its own wording.
    return box.clickedButton() == yesButton;
}

void ShowFailure(QWidget* parent, const std::string& message) {
    ShowMessageBox(parent, forms::MessageKind::kError, kApplicationTitle, message);
}

}  // namespace ostra::ui
