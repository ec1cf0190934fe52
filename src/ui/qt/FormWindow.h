#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

#include "forms/ControlTable.h"
#include "forms/FormWindow.h"

class QLabel;
class QTimer;

namespace ostra::ui {

// One window of the forms layer drawn with Qt widgets: each control of the table becomes the
// widget of its kind, named as in the table, at the place the form gives it. What happens on a
// click, a selection or a timer is the form's; this only reports it.
class QtFormWindow : public QDialog, public forms::FormWindow {
    Q_OBJECT

  public:
    QtFormWindow(const forms::FormTable& table, QWidget* owner, forms::FormEvents& events);

    const forms::FormTable& Table() const { return table_; }
    // The widget of a control (a timer's is its QTimer's, which is no widget: null).
    QWidget* Control(forms::ControlId id) const {
        return widgets_.at(static_cast<std::size_t>(id));
    }
    template <typename Widget>
    Widget* ControlAs(forms::ControlId id) const {
        return qobject_cast<Widget*>(Control(id));
    }
    QTimer* Timer(forms::ControlId id) const { return timers_.at(static_cast<std::size_t>(id)); }

    void SetCaption(const std::string& caption) override;
    void ShowFootNote(const std::string& text) override;
    void Show() override;
    void ShowModal() override;
    void Hide() override;
    void Close() override;
    bool Visible() const override;

    int TextWidth(forms::ControlId id, const std::string& text) const override;
    int WidthForText(forms::ControlId id, const std::string& text) const override;
    forms::Insets FrameInsets(forms::ControlId id) const override;

    void Place(forms::ControlId id, const forms::Rect& place) override;
    void SetText(forms::ControlId id, const std::string& text) override;
    std::string Text(forms::ControlId id) const override;
    void SetTextColour(forms::ControlId id, Rgb colour) override;
    void SetEnabled(forms::ControlId id, bool enabled) override;
    void SetVisible(forms::ControlId id, bool visible) override;
    void SetDefault(forms::ControlId id, bool isDefault) override;
    void SetToolTip(forms::ControlId id, const std::string& tip) override;
    void Focus(forms::ControlId id) override;
    void Repaint(forms::ControlId id) override;
    void SetLines(forms::ControlId id, const std::vector<std::string>& lines) override;
    void AddLine(forms::ControlId id, const std::string& line) override;
    void SetProgress(forms::ControlId id, const forms::ProgressState& state) override;
    void SetEntries(forms::ControlId id, const std::vector<forms::ComboEntry>& entries) override;
    void ChooseEntry(forms::ControlId id, std::optional<std::size_t> index,
                     const std::string& text) override;
    void SetTree(forms::ControlId id, const std::vector<forms::TreeGroupText>& groups) override;
    void SelectNode(forms::ControlId id, const forms::TreeNode& node) override;
    std::optional<forms::TreeNode> SelectedNode(forms::ControlId id) const override;
    bool LoadPicture(forms::ControlId id, const std::string& path) override;
    void StartTimer(forms::ControlId id) override;
    void StopTimer(forms::ControlId id) override;
    void ShowMessage(forms::MessageKind kind, const std::string& caption,
                     const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    bool AskChoice(const std::string& caption, const std::string& text, const std::string& yes,
                   const std::string& no) override;

  public slots:
    // Escape: the close box's way, where the window closes on Escape at all.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Build();
    void PlaceOnScreen();
    QWidget* MakeControl(const forms::ControlEntry& control, QWidget* parent);
    QWidget* Widget(forms::ControlId id) const;

    const forms::FormTable& table_;
    forms::FormEvents& events_;
    std::vector<QWidget*> widgets_;
    std::vector<QTimer*> timers_;
    QLabel* footNote_ = nullptr;
    bool placed_ = false;
};

}  // namespace ostra::ui
