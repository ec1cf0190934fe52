/*
 * Builds a window of live Qt widgets from a form's control table and carries calls both ways
 * between the form and the screen. The constructor sets up the window itself, then Build makes a
 * widget or timer for each table entry and files it under its control id, where the later methods
 * look it up. User actions go the other way, through signal connections and overridden event
 * handlers that call the form's events object. The table and that object are held by reference, so
 * both must outlive the window.
 */
#include "ui/qt/FormWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "ui/qt/CutTextTips.h"
#include "ui/qt/ExclamationImage.h"
#include "ui/qt/FormFonts.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/PictureView.h"
#include "ui/qt/SplitterHandle.h"

namespace ostra::ui {

namespace {

using forms::ControlKind;

// A panel keeps this much room inside its border line, as its caption and picture need.
constexpr int kPanelPadding = 2;
// The object name of a panel's caption, which it shows centred.
const QString kPanelCaption = QStringLiteral("Caption");

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Bold reaches only the designed font; a fixed-pitch font is asked for by family and height alone.
QFont FontFor(const forms::FontStyle& font) {
    const QString family = FromUtf8(font.Family);
    return font.FixedPitch ? FixedPitchFont(family, font.PixelHeight)
                           : DesignFont(family, font.PixelHeight, font.Bold);
}

// Works on a copy of the widget's palette, so its other roles keep their colours. The role is set
// for the active, inactive and disabled states alike, so a disabled widget shows the same colour.
void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, Rgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, QColor(colour.Red, colour.Green, colour.Blue));
    widget->setPalette(palette);
}

// Each held key adds its own bit, so Shift with Control gives kShiftKey | kControlKey and no key
// gives 0.
forms::Modifiers ModifiersOf(Qt::KeyboardModifiers held) {
    forms::Modifiers modifiers = 0;
    if (held & Qt::ShiftModifier) {
        modifiers |= forms::kShiftKey;
    }
    if (held & Qt::ControlModifier) {
        modifiers |= forms::kControlKey;
    }
    if (held & Qt::AltModifier) {
        modifiers |= forms::kAltKey;
    }
    if (held & Qt::MetaModifier) {
        modifiers |= forms::kMetaKey;
    }
    return modifiers;
}

// The list shows each entry's text with what it is beside it; the box holds the text alone.
void BuildEntryList(QComboBox* box) {
    auto* model = new QStandardItemModel(0, 2, box);
    // The model goes in before the view, because setView hands the box's current model to the new
    // view.
    box->setModel(model);
    auto* list = new QTreeView(box);
    list->setHeaderHidden(true);
    // A tree view is used for its columns only; without branch marks or expanding, its rows read
    // as a flat list.
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    box->setView(list);
    // The header has its sections once the view has the box's model.
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The popup is as wide as its widest line, not as narrow as the box.
    QObject::connect(model, &QStandardItemModel::rowsInserted, list, [list, model] {
        // Runs after each insertion, so once per entry when SetEntries fills the box. Columns of
        // 120 and 80 pixels with a 17 pixel scroll bar give a minimum width of 120 + 80 + 17 + 8 =
        // 225. Removing rows does not come here, so an emptied list keeps its last width.
        int width = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            list->resizeColumnToContents(column);
            width += list->columnWidth(column);
        }
        list->setMinimumWidth(width + list->verticalScrollBar()->sizeHint().width() + 8);
    });
}

}  // namespace

// A resizable window gets minimise and maximise buttons and a minimum size; a fixed one gets
// neither button and is locked to its client size. The window's font is set before Build, so
// controls without a font of their own inherit it.
QtFormWindow::QtFormWindow(const forms::FormTable& table, QWidget* owner, forms::FormEvents& events)
    : QDialog(owner, table.Resizable
                         ? Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
                         : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      table_(table),
      events_(events) {
    setObjectName(FromUtf8(table.Name));
    setWindowTitle(FromUtf8(table.Caption));
    setFont(FontFor(table.Font));
    const QSize client(table.ClientSize.Width, table.ClientSize.Height);
    if (table.Resizable) {
        resize(client);
        setMinimumSize(table.MinimumClientSize.Width, table.MinimumClientSize.Height);
    } else {
        setFixedSize(client);
    }
    Build();
}

// Control ids serve as indexes into both vectors, so they must run from 0 to one less than the
// number of controls. Each slot is filled in just one of the two: a timer leaves null in widgets_,
// a widget leaves null in timers_.
void QtFormWindow::Build() {
    widgets_.assign(table_.Controls.size(), nullptr);
    timers_.assign(table_.Controls.size(), nullptr);
    for (const forms::ControlEntry& control : table_.Controls) {
        // A parent must stand before its children in the table, since Widget throws for a control
        // that has not been made yet.
        QWidget* parent = control.Parent == forms::kWindow ? this : Widget(control.Parent);
        if (control.Kind == ControlKind::kTimer) {
            auto* timer = new QTimer(this);
            timer->setObjectName(FromUtf8(control.Name));
            // The timer fires once for each StartTimer; a form that wants a repeat starts it
            // again.
            timer->setSingleShot(true);
            timer->setInterval(control.IntervalMs);
            const forms::ControlId id = control.Id;
            connect(timer, &QTimer::timeout, this, [this, id] { events_.TimerFired(id); });
            timers_[static_cast<std::size_t>(id)] = timer;
            continue;
        }
        QWidget* widget = MakeControl(control, parent);
        widget->setObjectName(FromUtf8(control.Name));
        // Without an entry here the control keeps the font it inherits from its parent.
        if (control.Font) {
            widget->setFont(FontFor(*control.Font));
        }
        widget->setEnabled(control.Enabled);
        if (!control.TabStop) {
            // The control drops out of the Tab chain but can still take the focus from a mouse
            // click.
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        const forms::Rect& place = control.Place;
        // The place is relative to the parent, so a control inside a panel counts from the panel's
        // corner and not the window's.
        widget->setGeometry(place.Left, place.Top, place.Width, place.Height);
        widgets_[static_cast<std::size_t>(control.Id)] = widget;
    }
    // Neighbours are linked in pairs: for A, B, C the calls are (A, B) and then (B, C). Starting
    // at 1 means an empty or one-entry order makes no call. A timer in the order would throw in
    // Widget.
    for (std::size_t i = 1; i < table_.TabOrder.size(); ++i) {
        setTabOrder(Widget(table_.TabOrder[i - 1]), Widget(table_.TabOrder[i]));
    }
    if (!table_.TabOrder.empty()) {
        // The window is not shown yet; Qt remembers this widget and gives it the focus once the
        // window becomes active.
        Widget(table_.TabOrder.front())->setFocus();
    }
}

// Makes the widget of a control's kind and connects what it reports; name, font, focus policy and
// place are left to Build. The parent owns the widget, so nothing here needs deleting. The
// connections capture the id by value and have this window as their context, so they end with it.
QWidget* QtFormWindow::MakeControl(const forms::ControlEntry& control, QWidget* parent) {
    const forms::ControlId id = control.Id;
    const QString caption = FromUtf8(control.Caption);
    switch (control.Kind) {
        case ControlKind::kLabel: {
            auto* label = new QLabel(caption, parent);
            // Left-aligned text needs no branch, as it is QLabel's own default.
            if (control.TextAlignment == forms::TextAlign::kRight) {
                label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else if (control.TextAlignment == forms::TextAlign::kCentre) {
                label->setAlignment(Qt::AlignCenter);
            }
            return label;
        }
        case ControlKind::kButton: {
            auto* button = new QPushButton(caption, parent);
            // Never a default chosen by Qt: only the form makes a button the default, and
            // keyPressEvent lets Enter press the focused one where the window wants that.
            button->setAutoDefault(false);
            button->setDefault(control.DefaultButton);
            connect(button, &QPushButton::clicked, this, [this, id] { events_.Clicked(id); });
            return button;
        }
        case ControlKind::kEdit:
            return new QLineEdit(caption, parent);
        case ControlKind::kMemo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setReadOnly(control.ReadOnly);
            // Without the flag the bar keeps Qt's default and appears only when the text needs it.
            if (control.VerticalScrollBar) {
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            }
            if (!control.Border) {
                memo->setFrameShape(QFrame::NoFrame);
            }
            if (control.FaceColour) {
                memo->setBackgroundRole(QPalette::Window);
                QPalette palette = memo->palette();
                // A memo paints its background with the Base role, so giving that role the Window
                // colour makes the memo blend into the window around it.
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                memo->setPalette(palette);
            }
            return memo;
        }
        case ControlKind::kComboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            // Enter in the edit field must not add the typed text to the list, whose rows come
            // from SetEntries alone.
            box->setInsertPolicy(QComboBox::NoInsert);
            BuildEntryList(box);
            box->setEditText(caption);
            return box;
        }
        case ControlKind::kTreeView: {
            auto* tree = new QTreeWidget(parent);
            tree->setHeaderHidden(true);
            tree->setColumnCount(1);
            tree->setIndentation(control.Indent);
            tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
            if (control.HotTrack) {
                tree->setMouseTracking(true);
                tree->setAttribute(Qt::WA_Hover);
            }
            new CutTextTips(tree);
            // The signal also comes when the program changes the current item, so SelectNode can
            // lead to SelectionChanged just as a click does.
            connect(tree, &QTreeWidget::currentItemChanged, this,
                    [this, id] { events_.SelectionChanged(id); });
            return tree;
        }
        case ControlKind::kGroupBox:
            return new QGroupBox(caption, parent);
        case ControlKind::kPanel: {
            auto* panel = new QFrame(parent);
            if (control.Border) {
                panel->setFrameShape(QFrame::Box);
                panel->setLineWidth(1);
            }
            // The caption fills the inside, under whatever the panel holds.
            auto* layout = new QGridLayout(panel);
            layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
            auto* text = new QLabel(caption, panel);
            // SetText and Text find the caption by this name. Build names only the panel itself,
            // so the caption's name stays as set here.
            text->setObjectName(kPanelCaption);
            text->setAlignment(Qt::AlignCenter);
            layout->addWidget(text, 0, 0);
            return panel;
        }
        case ControlKind::kSplitter: {
            // A splitter docked to the left or right divides side by side areas, so its bar stands
            // upright.
            const bool vertical = control.Alignment == forms::Align::kLeft ||
                                  control.Alignment == forms::Align::kRight;
            auto* handle = new SplitterHandle(vertical, parent);
            connect(handle, &SplitterHandle::Dragged, this,
                    [this, id](int position) { events_.SplitterDragged(id, position); });
            return handle;
        }
        case ControlKind::kPicture: {
            // This picture is a widget of its own that reports mouse presses and double clicks.
            // With another name the control is a PictureView, which LoadPicture fills later.
            if (control.Picture == "exclamation") {
                auto* image = new ExclamationImage(parent);
                connect(image, &ExclamationImage::MouseDown, this,
                        [this, id](Qt::KeyboardModifiers held) {
                            events_.MouseDown(id, ModifiersOf(held));
                        });
                connect(image, &ExclamationImage::DoubleClicked, this,
                        [this, id] { events_.DoubleClicked(id); });
                return image;
            }
            return new PictureView(parent);
        }
        case ControlKind::kProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            // These values hold until the first SetProgress, which brings a range of its own.
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case ControlKind::kBevel: {
            auto* bevel = new QFrame(parent);
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            return bevel;
        }
        // Build makes timers itself and never passes one here. The plain widget below is the
        // answer for a kind without a case, so the caller does not get null.
        case ControlKind::kTimer:
            break;
    }
    return new QWidget(parent);
}

// Gives the widget of a control and never null. An id outside the table throws std::out_of_range
// from at(); a timer, or a control not made yet, throws std::logic_error with the control's and
// the form's names.
QWidget* QtFormWindow::Widget(forms::ControlId id) const {
    QWidget* widget = widgets_.at(static_cast<std::size_t>(id));
    if (widget == nullptr) {
        throw std::logic_error("control " + table_[id].Name + " of " + table_.Name +
                               " is not drawn");
    }
    return widget;
}

void QtFormWindow::SetCaption(const std::string& caption) {
    setWindowTitle(FromUtf8(caption));
}

// The place is settled before the window appears, so it does not jump after being drawn.
void QtFormWindow::Show() {
    PlaceOnScreen();
    show();
}

void QtFormWindow::ShowModal() {
    PlaceOnScreen();
    // Does not return until the dialog is finished, which closeEvent brings about through done().
    exec();
}

// Centred on the desktop when first shown. Qt centres a dialog by itself (over its owner, or
// on the desktop without one), but not a resizable window.
void QtFormWindow::PlaceOnScreen() {
    if (placed_ || !table_.Resizable || table_.Position != forms::FormPosition::kDesktopCentre) {
        return;
    }
    // Set once and not cleared, so a window that the user has moved and that is then hidden comes
    // back where it was.
    placed_ = true;
    if (const QScreen* desktop = screen()) {
        // With a free desktop of 1920 by 1040 at the origin and a window of 800 by 600, the
        // centres are (959, 519) and (399, 299), so the window moves to (560, 220). The free area
        // leaves out task bars and the like.
        move(desktop->availableGeometry().center() - rect().center());
    }
}

void QtFormWindow::Hide() {
    hide();
}

void QtFormWindow::Close() {
    close();
}

bool QtFormWindow::Visible() const {
    return isVisible();
}

// QDialog calls this for Escape. Going through close() instead of the base class makes Escape ask
// CloseQuery like the close box; where the form does not want it, the key has no effect.
void QtFormWindow::reject() {
    if (table_.CloseOnEscape) {
        close();
    }
}

void QtFormWindow::keyPressEvent(QKeyEvent* event) {
    // Qt tells the main Enter key (Key_Return) from the one on the number pad (Key_Enter); both
    // count.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // If the form does not ask for this, or the focus is not on an enabled button, QDialog handles
    // the key, and there Enter presses the default button.
    if (enter && table_.EnterPressesFocusedButton && focused != nullptr && focused->isEnabled()) {
        focused->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QtFormWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // is not reported. A Show after a Hide is the program's own and is reported again.
    if (!event->spontaneous()) {
        events_.Shown();
    }
}

// Every way of closing comes here: the close box, Escape and the form's own Close.
void QtFormWindow::closeEvent(QCloseEvent* event) {
    // A refusal leaves the window open, and a modal one stays in its exec().
    if (!events_.CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Hides the window and ends the loop that ShowModal waits in. The form hears Closed only after
    // this, so it finds the window already hidden.
    QDialog::done(QDialog::Rejected);
    events_.Closed();
}

// Keeps the foot note along the bottom edge and tells the form only the room above it. In a window
// of 600 by 430 with a note 30 high, the note sits at y = 400 and the form is told 600 by 400.
// Without a note the form gets the full size.
void QtFormWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int footHeight = footNote_ != nullptr ? footNote_->height() : 0;
    if (footNote_ != nullptr) {
        footNote_->setGeometry(0, height() - footHeight, width(), footHeight);
    }
    events_.Resized({width(), height() - footHeight});
}

// The first call makes the note and enlarges the window for it, so the form's controls keep their
// room; later calls only change the text. With a font 16 pixels high the note is 16 + 8 = 24 high,
// and a fixed window of 400 grows to 424.
void QtFormWindow::ShowFootNote(const std::string& text) {
    if (footNote_ == nullptr) {
        footNote_ = new QLabel(this);
        footNote_->setObjectName(QStringLiteral("FootNote"));
        footNote_->setFrameShape(QFrame::StyledPanel);
        footNote_->setFrameShadow(QFrame::Sunken);
        footNote_->setMargin(2);
        const int footHeight = footNote_->fontMetrics().height() + 8;
        // The note needs its height before the window is resized, because resizeEvent reads that
        // height to place the note and to work out the form's share.
        footNote_->setGeometry(0, height(), width(), footHeight);
        if (table_.Resizable) {
            setMinimumSize(minimumWidth(), minimumHeight() + footHeight);
            resize(width(), height() + footHeight);
        } else {
            setFixedSize(width(), height() + footHeight);
        }
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        footNote_->show();
    }
    footNote_->setText(FromUtf8(text));
    // The note is a single line, so the tool tip gives the whole text where the window is too
    // narrow for it.
    footNote_->setToolTip(FromUtf8(text));
}

// Measured in the control's own font, so the same text can give different widths for different
// controls.
int QtFormWindow::TextWidth(forms::ControlId id, const std::string& text) const {
    return Widget(id)->fontMetrics().horizontalAdvance(FromUtf8(text));
}

// Finds how wide a control should be to show the text. The content is the text's width plus 4
// pixels, and for combo boxes and edits the style turns that into a full widget size. Other kinds
// get the content width: a text of 100 pixels gives 104 for a label.
int QtFormWindow::WidthForText(forms::ControlId id, const std::string& text) const {
    QWidget* widget = Widget(id);
    const QSize content(widget->fontMetrics().horizontalAdvance(FromUtf8(text)) + 4,
                        widget->fontMetrics().height());
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        // The style may measure an editable box differently from one that only drops down, so the
        // option must say which this is.
        option.editable = box->isEditable();
        return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, box).width();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width();
    }
    return content.width();
}

// Tells the form how far inside a container its contents should start. A group box reports its
// margins, which include the room for its title. A panel adds the padding to its line: 1 + 2 = 3
// on each side with a border, 0 + 2 = 2 without.
forms::Insets QtFormWindow::FrameInsets(forms::ControlId id) const {
    QWidget* widget = Widget(id);
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        const QMargins margins = box->contentsMargins();
        return {margins.left(), margins.top(), margins.right(), margins.bottom()};
    }
    if (auto* frame = qobject_cast<QFrame*>(widget)) {
        const int inside = frame->frameWidth() + kPanelPadding;
        return {inside, inside, inside, inside};
    }
    return {};
}

void QtFormWindow::Place(forms::ControlId id, const forms::Rect& place) {
    Widget(id)->setGeometry(place.Left, place.Top, place.Width, place.Height);
}

// Picks the property that holds a widget's text by its class. A panel has none, so it comes last
// and is known by its caption label. Kinds without text, such as a tree or a splitter, are left as
// they are. Text goes through the same classes, so a kind added here belongs there too.
void QtFormWindow::SetText(forms::ControlId id, const std::string& text) {
    QWidget* widget = Widget(id);
    const QString value = FromUtf8(text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // Changes only what stands in the edit field; the chosen list entry stays the same.
        // ChooseEntry changes both.
        box->setEditText(value);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        memo->setPlainText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    } else if (auto* caption = widget->findChild<QLabel*>(kPanelCaption)) {
        caption->setText(value);
    }
}

// The counterpart of SetText. A control without text gives an empty string, and a combo box gives
// what stands in its edit field, even if that is no entry of the list.
std::string QtFormWindow::Text(forms::ControlId id) const {
    QWidget* widget = Widget(id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        value = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        value = button->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        value = edit->text();
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        value = box->currentText();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        value = memo->toPlainText();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        value = group->title();
    } else if (auto* caption = widget->findChild<QLabel*>(kPanelCaption)) {
        value = caption->text();
    }
    return value.toStdString();
}

void QtFormWindow::SetTextColour(forms::ControlId id, Rgb colour) {
    // Labels draw with this role. Edits and memos draw with Text and buttons with ButtonText, so
    // theirs is not changed here.
    SetPaletteColour(Widget(id), QPalette::WindowText, colour);
}

void QtFormWindow::SetEnabled(forms::ControlId id, bool enabled) {
    Widget(id)->setEnabled(enabled);
}

void QtFormWindow::SetVisible(forms::ControlId id, bool visible) {
    Widget(id)->setVisible(visible);
}

void QtFormWindow::SetDefault(forms::ControlId id, bool isDefault) {
    // A control that is no button is passed over without an error.
    if (auto* button = qobject_cast<QPushButton*>(Widget(id))) {
        button->setDefault(isDefault);
    }
}

void QtFormWindow::SetToolTip(forms::ControlId id, const std::string& tip) {
    Widget(id)->setToolTip(FromUtf8(tip));
}

void QtFormWindow::Focus(forms::ControlId id) {
    Widget(id)->setFocus();
}

void QtFormWindow::Repaint(forms::ControlId id) {
    // Draws at once instead of queueing the update, so a change shows even while the program is
    // busy and not handling events.
    Widget(id)->repaint();
}

// Replaces the whole text and returns to its top. The lines are joined with breaks between them
// and none at the end, so three lines make three paragraphs and no empty fourth. The control must
// be a memo, as the cast is not checked.
void QtFormWindow::SetLines(forms::ControlId id, const std::vector<std::string>& lines) {
    auto* memo = qobject_cast<QPlainTextEdit*>(Widget(id));
    QStringList text;
    for (const std::string& line : lines) {
        text << FromUtf8(line);
    }
    memo->setPlainText(text.join('\n'));
    memo->moveCursor(QTextCursor::Start);
    memo->ensureCursorVisible();
}

void QtFormWindow::AddLine(forms::ControlId id, const std::string& line) {
    // Appending starts a new paragraph by itself, so the line needs no break of its own.
    qobject_cast<QPlainTextEdit*>(Widget(id))->appendPlainText(FromUtf8(line));
}

void QtFormWindow::SetProgress(forms::ControlId id, const forms::ProgressState& state) {
    auto* bar = qobject_cast<QProgressBar*>(Widget(id));
    SetPaletteColour(bar, QPalette::Highlight, state.Colour);
    // The range comes before the value because QProgressBar ignores a value outside its range:
    // with 0 to 100 still in force, a position of 180 out of 250 would be lost. A maximum of 0
    // turns the bar into Qt's busy indicator.
    bar->setRange(0, state.Maximum);
    bar->setValue(state.Position);
}

void QtFormWindow::SetEntries(forms::ControlId id, const std::vector<forms::ComboEntry>& entries) {
    auto* box = qobject_cast<QComboBox*>(Widget(id));
    // The cast holds because BuildEntryList gave each combo box a model of this class.
    auto* model = static_cast<QStandardItemModel*>(box->model());
    // Only the box is silenced. The model still signals its changes, which the list view needs to
    // update and the popup needs to find its width.
    const QSignalBlocker quiet(box);
    model->removeRows(0, model->rowCount());
    for (const forms::ComboEntry& entry : entries) {
        auto* text = new QStandardItem(FromUtf8(entry.Text));
        auto* detail = new QStandardItem(FromUtf8(entry.Detail));
        text->setToolTip(FromUtf8(entry.Tip));
        detail->setToolTip(FromUtf8(entry.Tip));
        // The model takes over both items. They carry the same tip, so it appears over either
        // column. The first row put into an empty box becomes its current entry, so a different
        // choice has to be made after filling, with ChooseEntry.
        model->appendRow({text, detail});
    }
}

// With an index the edit field takes that entry's text and the text argument is not used; without
// one the text stands in the field and no entry is chosen.
void QtFormWindow::ChooseEntry(forms::ControlId id, std::optional<std::size_t> index,
                               const std::string& text) {
    auto* box = qobject_cast<QComboBox*>(Widget(id));
    if (index) {
        box->setCurrentIndex(static_cast<int>(*index));
    } else {
        // Clearing the choice also empties the edit field, so the text must be written after it.
        box->setCurrentIndex(-1);
        box->setEditText(FromUtf8(text));
    }
}

// Rebuilds the tree from nothing, groups at the top level and their items beneath. Both keep the
// order of the vectors, so the positions in a TreeNode match the form's own indexes. The tree owns
// the nodes, and clear() deletes the earlier ones.
void QtFormWindow::SetTree(forms::ControlId id, const std::vector<forms::TreeGroupText>& groups) {
    auto* tree = qobject_cast<QTreeWidget*>(Widget(id));
    tree->clear();
    for (const forms::TreeGroupText& group : groups) {
        auto* groupNode = new QTreeWidgetItem(tree, {FromUtf8(group.Text)});
        for (const std::string& item : group.Items) {
            new QTreeWidgetItem(groupNode, {FromUtf8(item)});
        }
    }
}

// A node with Group 1 and Item 2 is the third child of the second group; without an Item the group
// itself is selected. A position that does not exist leaves the selection as it was.
void QtFormWindow::SelectNode(forms::ControlId id, const forms::TreeNode& node) {
    auto* tree = qobject_cast<QTreeWidget*>(Widget(id));
    QTreeWidgetItem* group = tree->topLevelItem(static_cast<int>(node.Group));
    if (group == nullptr) {
        return;
    }
    QTreeWidgetItem* target = group;
    if (node.Item) {
        target = group->child(static_cast<int>(*node.Item));
        if (target == nullptr) {
            return;
        }
        // The item would stay out of sight in a closed group.
        group->setExpanded(true);
    }
    tree->setCurrentItem(target);
    tree->scrollToItem(target);
}

// The reverse of SelectNode. A current node with a parent is an item and gives both positions; one
// without is a group and gives no Item.
std::optional<forms::TreeNode> QtFormWindow::SelectedNode(forms::ControlId id) const {
    auto* tree = qobject_cast<QTreeWidget*>(Widget(id));
    QTreeWidgetItem* current = tree->currentItem();
    if (current == nullptr) {
        return std::nullopt;
    }
    if (QTreeWidgetItem* group = current->parent()) {
        return forms::TreeNode{static_cast<std::size_t>(tree->indexOfTopLevelItem(group)),
                               static_cast<std::size_t>(group->indexOfChild(current))};
    }
    return forms::TreeNode{static_cast<std::size_t>(tree->indexOfTopLevelItem(current)),
                           std::nullopt};
}

bool QtFormWindow::LoadPicture(forms::ControlId id, const std::string& path) {
    auto* view = qobject_cast<PictureView*>(Widget(id));
    // A control that shows no PictureView, such as the exclamation image, gives false just as a
    // failed load does.
    return view != nullptr && view->Load(QString::fromStdString(path));
}

void QtFormWindow::StartTimer(forms::ControlId id) {
    // Starting a timer that is already running begins its interval anew, so repeated starts put
    // the firing off.
    Timer(id)->start();
}

void QtFormWindow::StopTimer(forms::ControlId id) {
    Timer(id)->stop();
}

void QtFormWindow::ShowMessage(forms::MessageKind kind, const std::string& caption,
                               const std::string& text) {
    ShowMessageBox(this, kind, caption, text);
}

bool QtFormWindow::AskYesNo(const std::string& caption, const std::string& text) {
    // The namespace is needed: inside the class the bare name finds this method, which hides the
    // free function.
    return ui::AskYesNo(this, caption, text);
}

bool QtFormWindow::AskChoice(const std::string& caption, const std::string& text,
                             const std::string& yes, const std::string& no) {
    return ui::AskChoice(this, caption, text, yes, no);
}

}  // namespace ostra::ui
