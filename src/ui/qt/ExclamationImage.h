#pragma once

#include <QWidget>

namespace ostra::ui {

// The confirmation dialog's picture: a red exclamation mark on the dialog's own colour. It
// reports presses and double-clicks in the order the production gesture relies on.
class ExclamationImage : public QWidget {
    Q_OBJECT

  public:
    explicit ExclamationImage(QWidget* parent = nullptr);

  signals:
    void MouseDown(Qt::KeyboardModifiers modifiers);
    void DoubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace ostra::ui
