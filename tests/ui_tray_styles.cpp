// Minimising to the tray and the visual styles, on a virtual X display with a window manager
// (openbox) and a tray host (wmdocker) where they are there; without them the tray checks are
// skipped and the styles are checked offscreen. TARVO_SCREENSHOTS=<folder> saves the main window, the timer
// window, a dialog and a message box in each style there.
#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "dialogs/Form2.h"
#include "dialogs/Form7.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ui/Style.h"
#include "schedule/ui/Form6.h"
#include "support/Fixture.h"
#include "support/UserInput.h"
#include "support/XDisplay.h"
#include "support/Xvfb.h"

namespace {

QString StyleSheet(const QString& file) {
    QFile f(QStringLiteral(":/styles/") + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// WCAG contrast ratio of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How long the window manager and the tray host may take on a busy machine.
constexpr int kSettle = 60000;

// Shows the window again as soon as the program hears that the window manager minimised it: a
// restore queued before what the program's own handling of the minimise queues. The manager is held
// still from its minimise until that has run.
struct RestoreAtMinimise : QObject {
    const XDisplay& x;
    bool restored = false;
    bool handled = false;  // what the program queued at the minimise has run
    explicit RestoreAtMinimise(const XDisplay& display) : x(display) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (restored || !w || event->type() != QEvent::WindowStateChange ||
            !(w->windowState() & Qt::WindowMinimized))
            return false;
        restored = true;
        const QDeadlineTimer limit(kSettle);
        while (!x.IsIconic(quint32(w->winId())) && !limit.hasExpired()) QThread::msleep(5);
        HoldWindowManagers(true);
        QMetaObject::invokeMethod(
            w,
            [this, w] {
                w->showNormal();
                QMetaObject::invokeMethod(
                    w, [this] { handled = true; }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return false;
    }
};

// The initial state that the window's WM_HINTS ask for as the window is shown: what a window manager
// reads at the map that follows (Qt changes no hint between the two).
struct InitialStateAtShow : QObject {
    const XDisplay& x;
    int state = -2;  // not shown yet
    explicit InitialStateAtShow(const XDisplay& display) : x(display) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || event->type() != QEvent::Show || state != -2) return false;
        // The program's requests so far reach the server before the look.
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        state = x.InitialState(quint32(w->winId()));
        return false;
    }
};

}  // namespace

// The rows with a tray skip where wmdocker or Xvfb is not installed; where they are, a tray host
// that did not start fails them.
#define NEED_TRAY_HOST()                                                                \
    do {                                                                                \
        if (display.isEmpty()) QSKIP("no Xvfb");                                        \
        if (!trayHostInstalled) QSKIP("wmdocker not installed");                        \
        QVERIFY2(trayHost, "wmdocker did not hold the display's tray within a minute"); \
    } while (false)

class TrayStylesTest : public QObject {
    Q_OBJECT

public:
    QByteArray display;  // the virtual display, empty without Xvfb
    QProcess* trayHostProcess = nullptr;
    bool trayHostInstalled = false;
    bool managed = false;   // a window manager runs on the display
    bool trayHost = false;  // a tray host holds the display's tray

    // Starts the tray host and waits until it holds the display's tray.
    bool StartTrayHost() {
        if (display.isEmpty() || !trayHostInstalled) return false;
        trayHostProcess->start(QStringLiteral("wmdocker"), {});
        return trayHostProcess->waitForStarted(kSettle) &&
               QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kSettle);
    }
    // Ends the tray host and waits until the display has no tray.
    bool StopTrayHost() {
        trayHostProcess->kill();
        trayHostProcess->waitForFinished(kSettle);
        return QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, kSettle);
    }

private:
    std::unique_ptr<Fixture> fx_;

    // The text of w against the background it is drawn on, as the style leaves its palette.
    static void CheckReadable(QWidget* w, QPalette::ColorRole text, QPalette::ColorRole background,
                              const char* what) {
        w->ensurePolished();
        const QColor fg = w->palette().color(QPalette::Active, text);
        // A transparent background shows the nearest ancestor's.
        QBrush brush = w->palette().brush(QPalette::Active, background);
        for (QWidget* up = w->parentWidget(); !brush.gradient() && brush.color().alpha() == 0 && up;
             up = up->parentWidget()) {
            up->ensurePolished();
            brush = up->palette().brush(QPalette::Active, QPalette::Window);
        }
        // A gradient: the text must read on every colour of it.
        QList<QColor> backgrounds;
        if (brush.gradient()) {
            for (const QGradientStop& stop : brush.gradient()->stops()) backgrounds << stop.second;
        } else {
            backgrounds << brush.color();
        }
        for (const QColor& bg : backgrounds) {
            QVERIFY2(bg.alpha() == 255, what);
            const double ratio = Contrast(fg, bg);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2 (%3 on %4)")
                                                  .arg(QLatin1String(what))
                                                  .arg(ratio, 0, 'f', 2)
                                                  .arg(fg.name(), bg.name())));
        }
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
    }
    void cleanup() {
        ReleaseForms();
        qApp->setStyleSheet(QString());
        fx_.reset();
    }

    void trayIconForTheWholeRun() {
        NEED_TRAY_HOST();
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(Form1->TrayIcon1->isVisible());
        QCOMPARE(Form1->TrayIcon1->toolTip(), QStringLiteral("Radod Ivudazuzaz"));
        QMenu* menu = Form1->TrayIcon1->contextMenu();
        QVERIFY(menu);
        QStringList captions;
        for (QAction* a : menu->actions()) captions << a->text();
        QCOMPARE(captions, (QStringList{"Show", "Exit"}));
    }

    // Minimised, the main window leaves the screen and its task-bar entry; the tray icon stays;
    // "Show" brings it back in the normal state, with the keyboard.
    void minimiseHidesToTheTray() {
        NEED_TRAY_HOST();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->showMinimized();
        QTRY_VERIFY(!Form1->isVisible());
        QVERIFY(!Form1->windowHandle()->isVisible());
        QVERIFY(Form1->TrayIcon1->isVisible());

        QVERIFY(UserPick(Form1->Show1));
        QVERIFY(Form1->isVisible());
        QVERIFY(!(Form1->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::qWait(100);
        QVERIFY(Form1->isVisible());  // nothing hides it again
        QVERIFY(fx_->reports.isEmpty());
    }

    // A window manager that takes its time to minimise (held still here for 300 ms, as on a busy
    // machine) still sees the window hidden to the tray once it has minimised it.
    void slowManagerStillHidesToTheTray() {
        NEED_TRAY_HOST();
        if (!managed) QSKIP("openbox not installed: nothing minimises the window");
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const XDisplay x(display);
        const auto main = quint32(Form1->winId());
        QVERIFY(ProgramCaughtUp(x, main, kSettle));
        {
            HoldWindowManagers(true);
            const auto resume = qScopeGuard([] { HoldWindowManagers(false); });
            Form1->showMinimized();
            QTest::qWait(300);
            QVERIFY(Form1->isVisible());  // nothing minimised it yet
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), kSettle);
    }

    // A window hidden to the tray while minimised asks to be shown in the normal state when "Show"
    // maps it again: read as a window manager reads it, when the map reaches the server. Left
    // minimised, a manager keeps it minimised, out of sight until the panel asks again.
    void shownFromTheTrayAsksForTheNormalState() {
        NEED_TRAY_HOST();
        if (!managed) QSKIP("openbox not installed: nothing minimises the window");
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), kSettle);
        const XDisplay x(display);
        const auto main = quint32(Form1->winId());
        InitialStateAtShow atShow(x);
        Form1->installEventFilter(&atShow);
        QVERIFY(UserPick(Form1->Show1));
        Form1->removeEventFilter(&atShow);
        QCOMPARE(atShow.state, 1);
        QTRY_VERIFY_WITH_TIMEOUT(x.IsViewable(main) && !x.IsIconic(main), kSettle);
    }

    // A desktop may start its tray after the panel: the icon goes into it when it comes, and from
    // then on a minimise hides the window to it.
    void trayThatStartsAfterThePanel() {
        NEED_TRAY_HOST();
        ReleaseForms();
        QVERIFY(StopTrayHost());
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(!Form1->TrayIcon1->geometry().isValid());  // nowhere to be shown yet

        QVERIFY(StartTrayHost());
        // The tray host embeds the icon: it then has a place on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(Form1->TrayIcon1->geometry().isValid(), 5000);
        QVERIFY(Form1->TrayIcon1->isVisible());

        Form1->showMinimized();
        QTRY_VERIFY(!Form1->isVisible());
        QVERIFY(UserPick(Form1->Show1));
        QVERIFY(Form1->isVisible());
        QVERIFY(fx_->reports.isEmpty());
    }

    // A window restored before the hide that its minimise posted runs stays shown. The minimise is
    // the window manager's, as its button makes it, and the restore comes as soon as the program
    // hears of it: the restore never races the manager's own minimise.
    void restoredBeforeThePendingHideStaysShown() {
        NEED_TRAY_HOST();
        if (!managed) QSKIP("openbox not installed: nothing minimises the window as its button does");
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const XDisplay x(display);
        const auto main = quint32(Form1->winId());
        QVERIFY(ProgramCaughtUp(x, main, kSettle));
        RestoreAtMinimise restore(x);
        Form1->installEventFilter(&restore);
        const auto resume = qScopeGuard([] { HoldWindowManagers(false); });
        QVERIFY(x.Minimise(main));
        QTRY_VERIFY_WITH_TIMEOUT(restore.handled, kSettle);
        Form1->removeEventFilter(&restore);
        HoldWindowManagers(false);
        // Either the manager shows it again, or the panel hid it.
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible() || (x.IsViewable(main) && !x.IsIconic(main)), kSettle);
        QVERIFY(ProgramCaughtUp(x, main, kSettle));
        QVERIFY(Form1->isVisible());
        QVERIFY(!(Form1->windowState() & Qt::WindowMinimized));
        // The next minimise still hides it.
        QVERIFY(x.Minimise(main));
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), kSettle);
    }

    // Where no tray can bring the window back, a minimise only minimises: the icon is hidden, or
    // on X11 it waits for a notification area that the display does not have.
    void withoutATrayMinimiseOnlyMinimises_data() {
        QTest::addColumn<bool>("x11WithoutTray");
        QTest::newRow("icon hidden") << false;
        QTest::newRow("X11, no notification area") << true;
    }
    void withoutATrayMinimiseOnlyMinimises() {
        QFETCH(bool, x11WithoutTray);
        const auto restart = qScopeGuard([this] {
            if (trayHost && !QSystemTrayIcon::isSystemTrayAvailable()) QVERIFY(StartTrayHost());
        });
        if (x11WithoutTray) {
            if (display.isEmpty()) QSKIP("no X display");
            ReleaseForms();
            if (trayHost) QVERIFY(StopTrayHost());
            CreateForms();
            Form1->Timer1->SetEnabled(false);
            Form1->Timer2->SetEnabled(false);
            QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
            QVERIFY(Form1->TrayIcon1->isVisible());  // waiting for a tray to come
        } else {
            Form1->TrayIcon1->hide();
        }
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->showMinimized();
        QTest::qWait(100);
        QVERIFY(Form1->isVisible());
        QVERIFY(Form1->windowState() & Qt::WindowMinimized);
    }

    void noStyleAtStart() { QCOMPARE(qApp->styleSheet(), QString()); }

    // Each item applies its style, found without regard to case, to the whole run.
    void styleItems_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("file");
        QTest::newRow("Style11 Sky") << "Style11"
                                     << "Sky.qss";
        QTest::newRow("Style21 GLow") << "Style21"
                                      << "Glow.qss";
        QTest::newRow("Style31 Silver") << "Style31"
                                        << "Silver.qss";
        QTest::newRow("Style41 Carbon") << "Style41"
                                        << "Carbon.qss";
    }
    void styleItems() {
        QFETCH(QString, item);
        QFETCH(QString, file);
        const QString sheet = StyleSheet(file);
        QVERIFY(sheet.size() > 1000);
        // The styles' menu is hidden from the user: the item runs from code, as the program runs it.
        Form1->findChild<TMenuItem*>(item)->Action()->trigger();
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        QCOMPARE(qApp->styleSheet(), sheet);

        // Readable everywhere: the relay panel, the timer window's boxes, a dialog, a message box.
        CheckReadable(Form1->ChannelLabel[0], QPalette::WindowText, QPalette::Window, "channel name");
        CheckReadable(Form1->Button65, QPalette::ButtonText, QPalette::Button, "ALL ON");
        CheckReadable(Form1->StatusBar1, QPalette::WindowText, QPalette::Window, "status bar");
        CheckReadable(Form6->ComboBox[1], QPalette::Text, QPalette::Window, "timer box");
        CheckReadable(Form6->ComboBox[960], QPalette::Text, QPalette::Window, "last timer box");
        CheckReadable(Form6->CheckBox[1], QPalette::WindowText, QPalette::Window, "weekday box");
        CheckReadable(Form7->Edit2, QPalette::Text, QPalette::Base, "controller address");
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("Connect Failed"));
        for (QLabel* label : box.findChildren<QLabel*>())
            CheckReadable(label, QPalette::WindowText, QPalette::Window, "message box");

        // A chosen style changes the look, never the layout.
        QCOMPARE(Form1->Button65->geometry(), QRect(13, 501, 101, 39));
        QCOMPARE(Form6->ComboBox[1]->geometry().size(), Form6->ComboBox[2]->geometry().size());

        const QString shots = qEnvironmentVariable("TARVO_SCREENSHOTS");
        if (!shots.isEmpty()) {
            const QString name = file.section(u'.', 0, 0);
            Form1->show();
            Form6->show();
            Form7->show();
            QTest::qWait(50);
            QVERIFY(Form1->grab().save(shots + QStringLiteral("/%1-main.png").arg(name)));
            QVERIFY(Form6->grab().save(shots + QStringLiteral("/%1-timer.png").arg(name)));
            QVERIFY(Form7->grab().save(shots + QStringLiteral("/%1-dialog.png").arg(name)));
            box.adjustSize();
            QVERIFY(box.grab().save(shots + QStringLiteral("/%1-message.png").arg(name)));
        }
    }

    void styleNameIgnoresCase() {
        TStyleManager::SetStyle(QStringLiteral("cArBoN"));
        QCOMPARE(qApp->styleSheet(), StyleSheet(QStringLiteral("Carbon.qss")));
        QCOMPARE(TStyleManager::StyleNames().size(), 4);
    }

    // An unknown name is reported and the current style stays.
    void unknownStyle_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("other name") << "Metro";
        QTest::newRow("empty") << "";
        QTest::newRow("with extension") << "Sky.qss";
        QTest::newRow("trailing blank") << "Sky ";
    }
    void unknownStyle() {
        QFETCH(QString, name);
        TStyleManager::SetStyle(QStringLiteral("Silver"));
        const QString current = qApp->styleSheet();
        QString message;
        try {
            TStyleManager::SetStyle(name);
        } catch (const EStyleError& e) {
            message = e.Message;
        }
        QCOMPARE(message, QStringLiteral("Style '%1' not found").arg(name));
        QCOMPARE(qApp->styleSheet(), current);
    }
};

int main(int argc, char** argv) {
    const QByteArray display = StartXvfb();
    bool managed = false;
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The tray under a window manager, as on a desktop; without openbox, without one.
        managed = StartOpenbox(display);
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        QProcess trayHost;
        TrayStylesTest test;
        test.display = display;
        test.managed = managed;
        test.trayHostProcess = &trayHost;
        test.trayHostInstalled = !QStandardPaths::findExecutable(QStringLiteral("wmdocker")).isEmpty();
        test.trayHost = test.StartTrayHost();
        rc = QTest::qExec(&test, argc, argv);
        trayHost.kill();
        trayHost.waitForFinished(5000);
    }
    StopXvfb();
    return rc;
}

#include "ui_tray_styles.moc"
