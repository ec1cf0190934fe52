#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace ostra::ui {

// A picture scaled to fit the control, keeping its proportions, centred.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);

    // False when the file is missing or is no picture the loader knows; the view is then empty.
    bool Load(const QString& path);
    const QImage& Picture() const { return picture_; }
    // Where the picture is drawn, in the control's coordinates.
    QRect PictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};

}  // namespace ostra::ui
