/*
 * Shows the safety text from the catalog and opens the main window after a typed word or a
 * double-click on the picture. The text is loaded anew whenever the program shows the dialog. Both
 * ways hide the dialog before showing the main window, since done() also asks for the program's
 * end. The picture's presses leave their modifier keys in ImageShift, which the double-click
 * handler reads to choose production mode.
 */
#include "ui/WarningForm.h"

#include <QShowEvent>
#include <QTextCursor>

#include "catalog/CatalogReader.h"
#include "catalog/ItemInfo.h"
#include "ui/FormFonts.h"
#include "ui/MainForm.h"
#include "ui/ProgramVersion.h"
#include "ui/UiText.h"

namespace ostra::ui {

namespace {

// A right-aligned label keeps its right edge; where the platform's font writes the text wider
// than the designed width, the label grows to the left instead of cutting the text.
void PlaceRightAligned(QLabel* label, int left, int top, int width, int height) {
    const int right = left + width;
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    // The right edge stays fixed: left 168 and width 253 end at 421, so a text needing 300 starts
    // at 121 instead. The left edge never goes below 0.
    const int actualLeft = needed > width ? std::max(0, right - needed) : left;
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(actualLeft, top, right - actualLeft, height);
}

}  // namespace

TWarningForm::TWarningForm(const AppEnvironment& environment, Forms& forms)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      environment_(environment),
      forms_(forms),
      ImageShift() {
    setObjectName("WarningForm");
    setWindowTitle(QStringLiteral("BRELO KD Firmware Programmer"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(691, 296);

    Image = new ExclamationImage(this);
    Image->setObjectName("Image");
    Image->setGeometry(16, 8, 54, 225);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setGeometry(88, 8, 593, 225);
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab passes over the read-only text, while a click still allows selecting and copying.
    Memo->setFocusPolicy(Qt::ClickFocus);
    Memo->setFont(FixedPitchFont(QStringLiteral("Courier"), 13));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(8, 241, 673, 7);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label1 = new QLabel(
        QStringLiteral("Geben Sie JA ein wenn alle Sicherheitsmasnahmen getroffen wurden :"), this);
    Label1->setObjectName("Label1");
    PlaceRightAligned(Label1, 72, 255, 349, 13);

    Label2 = new QLabel(QStringLiteral("Enter YES if all precautions have been taken :"), this);
    Label2->setObjectName("Label2");
    PlaceRightAligned(Label2, 168, 271, 253, 13);

    Edit = new QLineEdit(this);
    Edit->setObjectName("Edit");
    Edit->setGeometry(432, 260, 57, 21);
    Edit->setMaxLength(32767);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->setGeometry(504, 258, 81, 25);
    BtnOk->setDefault(true);

    setTabOrder(Edit, BtnOk);
    Edit->setFocus();

    connect(BtnOk, &QPushButton::clicked, this, &TWarningForm::BtnOkClick);
    connect(Image, &ExclamationImage::MouseDown, this, &TWarningForm::ImageMouseDown);
    connect(Image, &ExclamationImage::DoubleClicked, this, &TWarningForm::ImageDblClick);
}

void TWarningForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore by the window system is spontaneous and must not reload the text.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// The dialog is the program's main window: whenever it closes, the program ends.
void TWarningForm::done(int result) {
    QDialog::done(result);
    emit ApplicationEndRequested();
}

void TWarningForm::FormShow() {
    {
        // The reader lives only in this block, so it is gone once the lines are in the memo.
        const catalog::CatalogReader catalog(environment_.CatalogPath);
        Memo->setPlainText(FromCatalog(catalog::ConfirmationLines(catalog)).join('\n'));
    }
    Memo->moveCursor(QTextCursor::Start);
    Memo->ensureCursorVisible();
    setWindowTitle(QString::fromStdString(ConfirmationCaption(OwnFileVersion())));
}

void TWarningForm::BtnOkClick() {
    // Case does not matter but spaces do: "yes" matches, "yes " does not.
    const QString word = LocaleUpper(Edit->text());
    if (word == QStringLiteral("JA") || word == QStringLiteral("YES")) {
        // Hiding keeps the typed word readable through ConfirmationWord() and sends no end request
        // yet.
        hide();
        forms_.MainForm->ProductionMode = false;
        forms_.MainForm->ShowModal();
    }
    // Reached with any word: a wrong one ends the program at once, an accepted one when ShowModal
    // returns.
    done(QDialog::Rejected);
}

void TWarningForm::ImageMouseDown(Qt::KeyboardModifiers modifiers) {
    // The picture reports the second press after the double-click, so ImageDblClick still finds
    // the first press's keys here.
    ImageShift = modifiers;
}

// The picture's hidden way in: no word is asked for, and the dialog stays hidden rather than
// closed; the main window's closing ends the program.
void TWarningForm::ImageDblClick() {
    hide();
    // Both keys are required: with Ctrl alone the masked value is only Ctrl and differs from
    // ProductionKeys. Further keys are masked out and do no harm.
    if ((ImageShift & ProductionKeys) == ProductionKeys) {
        forms_.MainForm->ProductionMode = true;
    }
    forms_.MainForm->ShowModal();
}

}  // namespace ostra::ui
