#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/AppEnvironment.h"
#include "ui/ExclamationImage.h"
#include "ui/Forms.h"

namespace ostra::ui {

// The safety confirmation: the catalog's safety text, and the word that opens the main window
// and picks the language of its texts. As the first window it is the program's main window:
// closing it ends the program.
class TWarningForm : public QDialog {
    Q_OBJECT

  public:
    // The modifier keys that, held at the first press of a double-click on the picture, open
    // the main window in production mode.
    static constexpr Qt::KeyboardModifiers ProductionKeys = Qt::ControlModifier | Qt::ShiftModifier;

    TWarningForm(const AppEnvironment& environment, Forms& forms);

    // The word as typed; the main window takes its language from it.
    QString ConfirmationWord() const { return Edit->text(); }

    ExclamationImage* Image;
    QPlainTextEdit* Memo;
    QLineEdit* Edit;
    QPushButton* BtnOk;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Bevel1;

  signals:
    void ApplicationEndRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void FormShow();
    void BtnOkClick();
    void ImageMouseDown(Qt::KeyboardModifiers modifiers);
    void ImageDblClick();

    const AppEnvironment& environment_;
    Forms& forms_;
    Qt::KeyboardModifiers ImageShift;
};

}  // namespace ostra::ui
