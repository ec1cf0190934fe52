#pragma once

#include <QWidget>

namespace ostra::ui {

// A splitter's handle, drawn as the style draws one, that reports where the user drags it;
// the form decides where it goes.
class SplitterHandle : public QWidget {
    Q_OBJECT

  public:
    // vertical: a bar between controls side by side, dragged to the left and right.
    SplitterHandle(bool vertical, QWidget* parent);

  signals:
    // The handle's left (or top) edge as the drag would put it, in the parent's coordinates.
    void Dragged(int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool vertical_;
    bool pressed_ = false;
    bool hovered_ = false;
    // Where in the handle it was grabbed.
    int grip_ = 0;
};

}  // namespace ostra::ui
