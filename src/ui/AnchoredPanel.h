#pragma once

#include <QFrame>
#include <vector>

namespace ostra::ui {

// A panel whose children sit where they were placed, except those anchored to its right edge,
// which keep their distance to it when the panel is resized.
class AnchoredPanel : public QFrame {
    Q_OBJECT

  public:
    // designWidth: the panel's width when the children's places were given.
    AnchoredPanel(int designWidth, QWidget* parent = nullptr);
    void AnchorRight(QWidget* child);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Anchor {
        QWidget* Child;
        int RightDistance;
    };
    int designWidth_;
    std::vector<Anchor> anchors_;
};

}  // namespace ostra::ui
