// End to end: the built panel, started with auto-connect, connects to a stand-in controller,
// polls it every 3 seconds, and draws the state it reports. The panel runs on a virtual X display
// of its own; what it draws is read back from that display's screen, so the panel needs no test
// hook. Without Xvfb the rest runs offscreen and the test reports itself skipped for the drawing.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/Xvfb.h"

namespace {

// Every wait ends on what it waits for; the limit only ends a run that hangs.
constexpr int kPatience = 120000;

// Where a picture appears on the screen, compared on its fully opaque pixels.
QList<QPoint> Find(const QImage& screen, const QImage& picture) {
    struct Px {
        int x, y;
        QRgb rgb;
    };
    std::vector<Px> opaque;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255) opaque.push_back({x, y, picture.pixel(x, y) & 0xFFFFFF});
    QList<QPoint> found;
    if (opaque.empty()) return found;
    for (int y = 0; y + picture.height() <= screen.height(); ++y) {
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            bool match = true;
            for (const Px& p : opaque) {
                if ((screen.pixel(x + p.x, y + p.y) & 0xFFFFFF) != p.rgb) {
                    match = false;
                    break;
                }
            }
            if (match) found << QPoint(x, y);
        }
    }
    return found;
}

}  // namespace

class E2ELinkTest : public QObject {
    Q_OBJECT

public:
    bool onDisplay = false;

private:
    QImage on_, off_;

    // The channels that show their ON picture, numbered by their place in the panel (rows top to
    // bottom, left to right); empty when the screen does not show 32 channel pictures.
    QList<int> OnChannelsOnScreen(QString* why) {
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        QList<QPair<QPoint, bool>> all;
        for (const QPoint& p : Find(screen, on_)) all.append({p, true});
        for (const QPoint& p : Find(screen, off_)) all.append({p, false});
        if (all.size() != 32) {
            *why = QStringLiteral("%1 channel pictures on the screen").arg(all.size());
            return {};
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
        });
        QList<int> on;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].second) on << i + 1;
        return on;
    }

private slots:
    void pollsAndDrawsTheState() {
        const QString exe = PanelExe();
        QVERIFY2(QFile::exists(exe), qPrintable(exe + " is not the built program"));
        Fixture fx;
        QVERIFY2(fx.Ok(), qPrintable(fx.Error()));
        const QString copy = fx.Path() + QStringLiteral("tarvo-panel");
        QVERIFY(QFile::copy(exe, copy));
        QVERIFY(on_.load(fx.Path() + QStringLiteral("light_50pix.png")));
        QVERIFY(off_.load(fx.Path() + QStringLiteral("off_light_50pix.png")));
        on_ = on_.convertToFormat(QImage::Format_ARGB32);
        off_ = off_.convertToFormat(QImage::Format_ARGB32);

        FakeController ctl;
        QVERIFY(
            fx.WriteSettings("[NetWork_Config]\r\nIP=127.0.0.1\r\nPort=" + QByteArray::number(ctl.Port()) +
                             "\r\nMode=LAN\r\nLAN_Auto_Connect=True\r\nController_Type=Channel32\r\n"));

        QProcess panel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (onDisplay)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        panel.setProcessEnvironment(env);
        panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        panel.start(copy, QStringList());
        QVERIFY(panel.waitForStarted());
        auto stop = qScopeGuard([&] {
            panel.terminate();
            if (!panel.waitForFinished(5000)) panel.kill();
            panel.waitForFinished(5000);
        });

        // The deferred step connects about 3 seconds after start; a program built with the
        // sanitizers takes far longer to start on a busy machine.
        QVERIFY(ctl.WaitForConnection(kPatience));

        QString why;
        if (onDisplay) {
            // Before any state reply every channel shows its OFF picture.
            QList<int> shown;
            QTRY_VERIFY2_WITH_TIMEOUT((shown = OnChannelsOnScreen(&why), why.isEmpty()), qPrintable(why),
                                      kPatience);
            QCOMPARE(shown, QList<int>{});
        }

        // From now on the controller answers every poll: all inputs normal, channels 1, 8, 9 on.
        const QString poll = QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255");
        ctl.SetAutoAnswer(QStringLiteral("RELAY-GET_INPUT-255"),
                          QStringLiteral("RELAY-GET_INPUT-255,255,OK"));
        ctl.SetAutoAnswer(QStringLiteral("RELAY-STATE-255"), QStringLiteral("RELAY-STATE-255,0,0,1,129,OK"));
        // Polls that went out unanswered while the screen was read (none unless that outlasted
        // the poll timer's 3 seconds, whose interval is checked with the window's design).
        const int unanswered = int(ctl.ReceivedText().count(poll));

        if (onDisplay) {
            QList<int> shown;
            QTRY_VERIFY_WITH_TIMEOUT(
                (why.clear(), shown = OnChannelsOnScreen(&why), shown == (QList<int>{1, 8, 9})), kPatience);
        }

        // The poll: inputs, then state, at each tick of the poll timer; it goes on after the
        // replies are decoded. Only whole polls, one after the other, and nothing else.
        QVERIFY(ctl.WaitForReceivedText(poll.repeated(unanswered + 2), kPatience));
        // A further poll may come in on a slow machine before the text is read: whole polls only.
        const QString received = ctl.ReceivedText();
        QCOMPARE(received, poll.repeated(int(received.size() / poll.size())));
        QCOMPARE(ctl.ConnectionCount(), 1);
        QCOMPARE(panel.state(), QProcess::Running);
        if (!onDisplay) QSKIP("no Xvfb: the connection and the poll were checked, the drawing was not");
    }
};

int main(int argc, char** argv) {
    const QByteArray display = StartXvfb();
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        E2ELinkTest test;
        test.onDisplay = !display.isEmpty();
        rc = QTest::qExec(&test, argc, argv);
    }
    StopXvfb();
    return rc;
}

#include "ui_e2e_link.moc"
