#pragma once

#include <QAbstractItemView>
#include <QObject>

namespace ostra::ui {

// Shows an item's whole text as its tooltip where the view cuts it off, and nothing where the
// text shows whole.
class CutTextTips : public QObject {
  public:
    explicit CutTextTips(QAbstractItemView* view);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool IsCut(const QModelIndex& index) const;
    QAbstractItemView* view_;
    QWidget* viewport_;
};

}  // namespace ostra::ui
