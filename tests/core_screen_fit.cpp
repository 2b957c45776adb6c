// Where a window goes on a screen's usable area, frame included, and which frame counts: the pure
// geometry that the windows' fit goes by, without a display.
#include <QtTest>

#include "platform/ScreenFit.h"

namespace {

// A 1024x600 screen with a 40-pixel panel along its top; a frame of a usual title bar and borders.
const QRect kArea(0, 40, 1024, 560);
const QMargins kFrame(3, 25, 3, 3);
constexpr int kBar = 15;

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void fitIntoArea_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<bool>("keepHeight");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRect>("rect");  // the place's rect
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("outerAt");  // (-1, -1): left to the window manager
        const auto at = [](int x, int y) { return QRect(x, y, 0, 0); };
        QTest::newRow("fits where it is") << QSize(400, 300) << false << int(TFitPlace::Here) << at(100, 100)
                                          << QSize(400, 300) << QPoint(100, 100);
        // The whole frame within the area: moved left and up by what sticks out.
        QTest::newRow("past the right and bottom edges")
            << QSize(400, 300) << false << int(TFitPlace::At) << at(900, 500) << QSize(400, 300)
            << QPoint(1024 - 406, 600 - 328);
        QTest::newRow("above the panel") << QSize(400, 300) << false << int(TFitPlace::At) << at(-50, 0)
                                         << QSize(400, 300) << QPoint(0, 40);
        // Taller than the area: as tall as the area leaves, and a vertical scroll bar wider.
        QTest::newRow("taller than the area") << QSize(400, 700) << false << int(TFitPlace::At) << at(10, 50)
                                              << QSize(400 + kBar, 560 - 28) << QPoint(10, 40);
        // Wider: as wide as the area, and a horizontal scroll bar taller, unless the height stays.
        QTest::newRow("wider than the area") << QSize(1100, 300) << false << int(TFitPlace::Here) << at(0, 40)
                                             << QSize(1024 - 6, 300 + kBar) << QPoint(0, 40);
        QTest::newRow("wider, the height kept") << QSize(1100, 300) << true << int(TFitPlace::Here)
                                                << at(0, 40) << QSize(1024 - 6, 300) << QPoint(0, 40);
        // Both ways: no larger than the area either way.
        QTest::newRow("larger both ways") << QSize(1100, 700) << false << int(TFitPlace::Here) << at(0, 40)
                                          << QSize(1024 - 6, 560 - 28) << QPoint(0, 40);
        QTest::newRow("centred over the main window")
            << QSize(200, 100) << false << int(TFitPlace::CentredOver) << QRect(100, 100, 600, 400)
            << QSize(200, 100) << QPoint(399 - 103, 299 - 64);
        QTest::newRow("centred over a window near the corner")
            << QSize(400, 300) << false << int(TFitPlace::CentredOver) << QRect(0, 40, 100, 100)
            << QSize(400, 300) << QPoint(0, 40);
        QTest::newRow("placed by the window manager")
            << QSize(400, 700) << false << int(TFitPlace::ByManager) << at(900, 500) << QSize(400 + kBar, 532)
            << QPoint(-1, -1);
    }
    void fitIntoArea() {
        QFETCH(QSize, wanted);
        QFETCH(bool, keepHeight);
        QFETCH(int, kind);
        QFETCH(QRect, rect);
        QFETCH(QSize, size);
        QFETCH(QPoint, outerAt);
        const TFit fit =
            FitIntoArea({wanted, keepHeight, kFrame, kArea, kBar, {TFitPlace::TKind(kind), rect}});
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.outerAt.value_or(QPoint(-1, -1)), outerAt);
        if (fit.outerAt) QVERIFY(kArea.contains(QRect(*fit.outerAt, fit.size.grownBy(kFrame))));
    }

    // A frame a window manager announces counts only where it is one it could draw.
    void frameThatCounts_data() {
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<bool>("counts");
        QTest::newRow("usual") << kFrame << true;
        QTest::newRow("none") << QMargins() << true;
        QTest::newRow("negative, as a broken manager announced it") << QMargins(-3000, -2000, 0, 0) << false;
        QTest::newRow("one side below 0") << QMargins(3, 25, -1, 3) << false;
        QTest::newRow("as wide as the area") << QMargins(512, 0, 512, 0) << false;
        QTest::newRow("one pixel left each way") << QMargins(511, 279, 512, 280) << true;
        QTest::newRow("taller than the area") << QMargins(0, 1100, 0, 0) << false;
    }
    void frameThatCounts() {
        QFETCH(QMargins, frame);
        QFETCH(bool, counts);
        QCOMPARE(FrameThatCounts(frame, kArea.size()), counts ? frame : QMargins());
    }
};

QTEST_GUILESS_MAIN(ScreenFitTest)
#include "core_screen_fit.moc"
