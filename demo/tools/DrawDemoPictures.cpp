// Draws the demo's board pictures: a circuit board seen from above, with its chips, connectors
// and name, saved as PNG or JPEG by the file name's extension.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// Chips divides the board's width in Draw, so it must be at least 1, and small enough to leave
// each slot wider than 20 pixels.
struct DemoPicture {
    const char* FileName;
    int Width;
    int Height;
    QColor Board;
    const char* Name;
    int Chips;
};

// Pins stand 9 pixels apart from 5 pixels inside the left edge: a body 60 wide gets 60 / 9 = 6
// pins, at offsets 5 to 50. The painter is left without a pen and with a grey brush, so the caller
// sets its own colours afterwards.
void DrawChip(QPainter& painter, QRectF body) {
    painter.setPen(QColor(190, 190, 190));
    const int pins = static_cast<int>(body.width() / 9);
    for (int i = 0; i < pins; ++i) {
        const qreal x = body.left() + 5 + i * 9;
        painter.drawLine(QPointF(x, body.top() - 5), QPointF(x, body.top()));
        painter.drawLine(QPointF(x, body.bottom()), QPointF(x, body.bottom() + 5));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(35, 35, 38));
    painter.drawRoundedRect(body, 3, 3);
    painter.setBrush(QColor(70, 70, 75));
    painter.drawEllipse(QPointF(body.left() + 8, body.top() + 8), 3, 3);
}

QImage Draw(const DemoPicture& picture) {
    QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
    image.fill(QColor(236, 233, 216));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Seeding from the name gives each board a layout that doesn't depend on the pictures drawn
    // before it. Changing a name moves that board's traces and chips.
    QRandomGenerator random(static_cast<quint32>(qHash(QByteArray(picture.Name))));

    const QRectF board(12, 12, picture.Width - 24, picture.Height - 24);
    painter.setPen(QPen(picture.Board.darker(160), 3));
    painter.setBrush(picture.Board);
    painter.drawRoundedRect(board, 10, 10);

    // Copper traces first, so that the parts lie on top of them.
    painter.save();
    // A trace can run 60 pixels sideways and 40 up or down from its start, so it may leave the
    // board. The clip cuts it off inside the border, and the restore after the loop lifts the clip
    // again.
    painter.setClipRect(board.adjusted(4, 4, -4, -4));
    painter.setPen(QPen(picture.Board.lighter(135), 2));
    for (int i = 0; i < 40; ++i) {
        const QPointF from(board.left() + random.bounded(board.width()),
                           board.top() + random.bounded(board.height()));
        // Each trace is an L: level from the start to the corner, then straight up or down from
        // there.
        const QPointF corner(from.x() + random.bounded(120.0) - 60, from.y());
        painter.drawLine(from, corner);
        painter.drawLine(corner, QPointF(corner.x(), corner.y() + random.bounded(80.0) - 40));
    }
    painter.restore();
    painter.setBrush(QColor(212, 175, 55));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // The lowest bit of i picks left or right, and i < 2 picks the top: 0 is top left, 1 top
        // right, 2 bottom left, 3 bottom right.
        const qreal x = i % 2 == 0 ? board.left() + 16 : board.right() - 16;
        const qreal y = i < 2 ? board.top() + 16 : board.bottom() - 16;
        painter.drawEllipse(QPointF(x, y), 6, 6);
    }

    // One chip in each slot across the board, so that none covers another.
    const qreal slot = (board.width() - 60) / picture.Chips;
    for (int i = 0; i < picture.Chips; ++i) {
        // Keeping the chip 20 pixels narrower than its slot leaves at least 10 free on both sides.
        // The front panel's board is 616 wide, so a slot is (616 - 60) / 5 = 111.2 and a chip at
        // most 91.2.
        const qreal width = qMin(slot - 20, 60 + random.bounded(60.0));
        const qreal height = 30 + random.bounded(30.0);
        const qreal x = board.left() + 30 + slot * i + (slot - width) / 2;
        // The floor of 1 keeps the random range positive on low boards: the front panel's is 176
        // high, so a chip 58 high would give 176 - 120 - 58 = -2.
        const qreal y = board.top() + 30 + random.bounded(qMax(1.0, board.height() - 120 - height));
        DrawChip(painter, QRectF(x, y, width, height));
    }

    // A connector along the lower edge and the board's name printed on it.
    painter.setBrush(QColor(240, 240, 240));
    // The pen is still off after DrawChip, so the connector is a plain filled shape without an
    // outline.
    painter.drawRect(QRectF(board.center().x() - 70, board.bottom() - 22, 140, 14));
    QFont font = painter.font();
    font.setPixelSize(qMax(14, picture.Height / 12));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(245, 245, 245));
    // The text area ends 34 pixels above the board's lower edge, 12 above the connector's top, so
    // the name doesn't run into it.
    painter.drawText(board.adjusted(20, 0, -20, -34), Qt::AlignHCenter | Qt::AlignBottom,
                     QString::fromUtf8(picture.Name));
    // The painter must let go of the image first: its destructor would run only after the return
    // value has been formed.
    painter.end();
    return image;
}

const DemoPicture kPictures[] = {
    {"kd7_main.png", 480, 320, QColor(22, 110, 52), "KD-7 MAIN", 4},
    {"kd7_panel.jpg", 640, 200, QColor(30, 60, 140), "KD-7 FRONT PANEL", 5},
    {"rt2_tuner.jpg", 400, 300, QColor(120, 30, 30), "RT-2 TUNER", 3},
    {"psu_monitor.png", 300, 300, QColor(20, 90, 100), "PSU MONITOR", 2},
    {"test_adapter.png", 420, 280, QColor(90, 90, 20), "TEST ADAPTER", 3},
    {"display.jpg", 360, 420, QColor(60, 30, 110), "DISPLAY", 2},
};

}  // namespace

int main(int argc, char** argv) {
    // Text drawing needs the application object for its fonts. It also takes Qt's own options out
    // of argv, so the count below sees just the rest.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const DemoPicture& picture : kPictures) {
        const QString path = folder.filePath(QString::fromUtf8(picture.FileName));
        // The first failure ends the run; pictures saved before it stay in the folder.
        if (!Draw(picture).save(path, nullptr, 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
