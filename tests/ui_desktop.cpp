// The windows on a real X display (Xvfb with a large screen and three small ones, each managed by
// openbox where it is installed): where they open and how they scroll when the screen is small,
// the camera views' width, Tab stops, and the windows' design font under every style. Where the
// keyboard stays while an input alarm brings the main window back, and the message box that comes
// back with it, under each window manager that is installed (openbox, icewm, fluxbox, xfwm4,
// metacity) and none, with a tray: the manager's own (icewm, fluxbox) or wmdocker. Without Xvfb the
// styles are checked offscreen and the rest is skipped; without a manager, the rows that need it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QtTest>
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "mainwindow/Startup.h"
#include "platform/ui/AxRemote.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Style.h"
#include "schedule/ui/Form6.h"
#include "support/BoxAnswerer.h"
#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/UserInput.h"
#include "support/XDisplay.h"
#include "support/Xvfb.h"

namespace {

// Screen 0 takes every window at its design size; the others are common small laptop screens and a
// smaller one still. xfwm4 keeps every window within the last screen's size, on each screen: a
// large one last leaves room beside the settings window to click the main window.
constexpr std::initializer_list<const char*> kScreens = {"1280x1024x24", "1024x600x24", "500x400x24",
                                                         "1366x768x24"};

// The screen of the size given ("1024x600").
int Screen(const char* size) {
    for (int n = 0; n < int(kScreens.size()); ++n)
        if (QByteArray(kScreens.begin()[n]).startsWith(QByteArray(size) + 'x')) return n;
    return -1;
}

const QColor kLime(Qt::green);
const QColor kRed(Qt::red);

// The part of w inside its window that is not cut off by an ancestor, in window coordinates.
QRect VisibleRect(const QWidget* w) {
    const QWidget* top = w->window();
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return r & top->rect();
}

// The width a line edit has for its text: its contents less the two pixels it keeps clear at each
// side of the text.
struct EditAccess : QLineEdit {
    using QLineEdit::initStyleOption;
};
int TextRoom(const QLineEdit* edit) {
    QStyleOptionFrame option;
    (edit->*(&EditAccess::initStyleOption))(&option);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
}

// Where the main window is when an alarm comes.
const QString kInView = QStringLiteral("in view");
const QString kMinimised = QStringLiteral("minimised");
const QString kInTray = QStringLiteral("in the tray");

// A table of a row for each window manager and each place of the main window at each alarm
// (`before`, one of `befores`); nothing minimises where no window manager runs.
void AddManagerRows(std::initializer_list<QString> befores) {
    QTest::addColumn<int>("manager");
    QTest::addColumn<QString>("before");
    for (const TWindowManager m : kWindowManagers)
        for (const QString& before : befores)
            if (m != TWindowManager::None || before != kMinimised)
                QTest::addRow("%s, %s", WindowManagerName(m), qPrintable(before)) << int(m) << before;
}

// Whether the manager keeps a notification area of its own.
bool HasOwnTray(TWindowManager manager) {
    return manager == TWindowManager::IceWM || manager == TWindowManager::Fluxbox;
}

QString Describe(const QWidget* w) {
    QString name = w->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(w)) name += u'"' + label->text() + u'"';
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) name += u'"' + edit->text() + u'"';
    return QStringLiteral("%1 %2 in %3")
        .arg(QLatin1String(w->metaObject()->className()), name, w->window()->windowTitle());
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

public:
    QByteArray display;  // the virtual display, empty without Xvfb
    // The manager running on the display, and on how many of its screens.
    TWindowManager running = TWindowManager::None;
    int managedScreens = 0;

    // Makes the manager run on the first `screens` screens of the display, in place of the one
    // there; false when it cannot (no Xvfb, not installed).
    bool Manage(TWindowManager wanted, int screens) {
        if (display.isEmpty()) return false;
        if (wanted == running && screens <= managedScreens) return true;
        StopTrayHost();
        StopWindowManagers(display);
        running = TWindowManager::None;
        managedScreens = 0;
        if (!StartWindowManager(wanted, display, screens)) return false;
        running = wanted;
        managedScreens = screens;
        return true;
    }

private:
    std::unique_ptr<Fixture> fx_;
    std::unique_ptr<FakeController> ctl_;
    QProcess trayHost_;

    // A notification area on the display: the manager's own, or wmdocker's. The program's name where
    // it is not installed; a failure where it is and no tray came within a minute.
    QString HaveTray() {
        if (!HasOwnTray(running) && trayHost_.state() == QProcess::NotRunning) {
            if (QStandardPaths::findExecutable(QStringLiteral("wmdocker")).isEmpty())
                return QStringLiteral("wmdocker");
            trayHost_.start(QStringLiteral("wmdocker"), {});
            if (!trayHost_.waitForStarted(60000)) {
                QTest::qFail(qPrintable("wmdocker did not start: " + trayHost_.errorString()), __FILE__,
                             __LINE__);
                return QString();
            }
        }
        if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 60000))
            QTest::qFail(
                qPrintable(
                    QStringLiteral("no tray under %1 within a minute").arg(WindowManagerName(running))),
                __FILE__, __LINE__);
        return QString();
    }
    void StopTrayHost() {
        if (trayHost_.state() == QProcess::NotRunning) return;
        trayHost_.kill();
        trayHost_.waitForFinished(60000);
    }
    // The row's manager on the first screen and, where the row puts the window in the tray, a tray.
    // An empty text when the row can run, else what it needs that is not installed. (A part that is
    // installed and does not start fails the row or the program.)
    QString PrepareRow(TWindowManager wanted, const QString& before) {
        if (display.isEmpty()) return QStringLiteral("no Xvfb");
        if (!Manage(wanted, 1)) return QStringLiteral("%1 not installed").arg(WindowManagerName(wanted));
        if (before != kInTray)
            StopTrayHost();
        else if (wanted != TWindowManager::None)
            if (const QString missing = HaveTray(); !missing.isEmpty())
                return QStringLiteral("%1 not installed, for a tray under %2")
                    .arg(missing, WindowManagerName(wanted));
        return QString();
    }
    // Puts the main window where the row wants it before an alarm: minimised (with no tray to hide
    // it to), hidden to the tray by the user's minimise (without a manager, which cannot minimise,
    // hidden as the tray hides it), or left in view.
    void PutAway(const XDisplay& x, const QString& before) {
        // As a user puts it away, well after it was shown: once the program has handled what the
        // window manager did with it.
        QVERIFY(ProgramCaughtUp(x, quint32(Form1->winId())));
        // Minimised as the window manager's button does it: Qt learns it from the window manager.
        if (before == kMinimised) {
            Form1->TrayIcon1->hide();
            Minimise(x);
            QTRY_VERIFY(x.IsIconic(quint32(Form1->winId())));
        } else if (before == kInTray) {
            if (running == TWindowManager::None)
                Form1->hide();
            else
                Minimise(x);
            QTRY_VERIFY(!Form1->isVisible());
            QTRY_VERIFY(!x.IsViewable(quint32(Form1->winId())));
        }
    }
    // The main window's minimise button, pressed again where the window came back: with a modal
    // box open, Qt's activation of the box can reach the window manager just after the minimise and
    // bring the window back with it (seen under openbox on a loaded machine). Not pressed again
    // while the manager has not yet acted on the press: a loaded manager acts late, and a second
    // press would then minimise the window that the test brings back next.
    void Minimise(const XDisplay& x) {
        const auto main = quint32(Form1->winId());
        // Minimised, as the window manager and Qt both say, or already hidden to the tray.
        const auto done = [&] { return (x.IsIconic(main) && Form1->isMinimized()) || !Form1->isVisible(); };
        const auto away = [&] { return x.IsIconic(main) || !x.IsViewable(main) || Form1->isMinimized(); };
        for (int press = 0; press < 3; ++press) {
            QVERIFY(x.Minimise(main));
            bool left = false;
            const QDeadlineTimer limit(10000);
            while (!done() && !(left && !away()) && !limit.hasExpired()) {
                left = left || away();
                QTest::qWait(5);
            }
            if (done()) return;
        }
    }
    // A click of the mouse on a spot of the window where no control lies (its bottom right corner).
    static void ClickBareSpot(const XDisplay& x, TForm* w) {
        const QRect at = x.Geometry(quint32(w->winId()));
        const QPoint bare(at.width() - 3, at.height() - 3);
        QVERIFY(!w->childAt(bare) || w->childAt(bare) == w->Client());
        QVERIFY2(x.Click(at.x() + bare.x(), at.y() + bare.y()), "no XTEST");
    }
    // Whether the window is in front of the other: its frame above the other's.
    static bool InFront(const XDisplay& x, QWidget* w, QWidget* other) {
        const QList<quint32> stacking = x.Stacking();
        return stacking.indexOf(x.Frame(quint32(w->winId()))) >
               stacking.indexOf(x.Frame(quint32(other->winId())));
    }

    // The windows as start-up makes them, the main window pointed at the stand-in controller.
    void Start() {
        QVERIFY(fx_->WriteSettings("[NetWork_Config]\nIP=" + ctl_->Host().toLatin1() +
                                   "\nPort=" + QByteArray::number(ctl_->Port()) + "\n"));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
    }
    void Connect() {
        QVERIFY(UserPick(Form1->N3));
        QVERIFY(ctl_->WaitForConnection());
        QTRY_COMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);
    }
    // One poll's input reply with input 1 in alarm, handled by the main window.
    void AlarmPoll() {
        Form1->InputShape[0]->SetBrushColor(kLime);
        ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,"));
        QTRY_COMPARE(Form1->InputShape[0]->BrushColor(), kRed);
        // What the alarm asked of the window system has reached the server.
        QTest::qWait(30);
    }
    // The main window shown and connected, then "Window Config" opened from the menu, holding the
    // keyboard in its title field.
    void TypeInWindowConfig(const XDisplay& x) {
        Start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Connect();
        // The last button clicked in the main window, which holds the keyboard there.
        QVERIFY(UserClick(Form1->Button66));
        QVERIFY(ctl_->WaitForReceived(1));
        QVERIFY(UserPick(Form1->N1));
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QTRY_COMPARE(x.FocusWindow(), quint32(Form3->winId()));
        QTest::mouseClick(Form3->Edit15, Qt::LeftButton);
        QVERIFY(Form3->Edit15->hasFocus());
        Form3->Edit15->clear();
    }
    TForm* Window(const QString& name) {
        for (TForm* w : std::initializer_list<TForm*>{Form1, Form2, Form3, Form4, Form6, Form7, Form8})
            if (w->windowTitle() == name || (w == Form1 && name == "main")) return w;
        return nullptr;
    }

private slots:
    void init() {
        // The tables over the window managers choose their own; everything else runs under openbox.
        const QByteArray function = QTest::currentTestFunction();
        if (!function.startsWith("alarmLeavesTheKeyboard") &&
            !function.startsWith("userGivesTheMainWindow") && !function.startsWith("boxComesBack"))
            Manage(TWindowManager::Openbox, int(kScreens.size()));
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        ctl_ = std::make_unique<FakeController>();
    }
    void cleanup() {
        ReleaseForms();
        qApp->setStyleSheet(QString());
        ctl_.reset();
        const QStringList reports = fx_->reports;
        fx_.reset();
        QCOMPARE(reports, QStringList());
    }

    // Typing into a settings window while an input stays in alarm, "ALL OFF" the last button
    // clicked in the main window: every poll brings the main window back, from where it was, below
    // the settings window and asking for attention, declaring that it takes no keyboard;
    // every key press, spaces too, still reaches the field; nothing reaches the controller.
    void alarmLeavesTheKeyboardWhereTheUserTypes_data() { AddManagerRows({kInView, kMinimised, kInTray}); }
    void alarmLeavesTheKeyboardWhereTheUserTypes() {
        QFETCH(int, manager);
        QFETCH(QString, before);
        if (const QString why = PrepareRow(TWindowManager(manager), before); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (QTest::currentTestFailed()) return;
        const XDisplay x(display);
        QVERIFY(x.Ok());
        TypeInWindowConfig(x);
        ctl_->ClearReceived();

        const QString typed = QStringLiteral("typing 30 chars during 4 polls");
        for (int i = 0; i < typed.size(); ++i) {
            if (i % 8 == 1) {
                PutAway(x, before);
                AlarmPoll();
                QVERIFY(Form1->isVisible());
                QVERIFY(!Form1->isMinimized());
                const quint32 main = quint32(Form1->winId());
                QTRY_VERIFY(x.IsViewable(main));
                // A window mapped again also asks the window manager not to give it the keyboard.
                if (before == kInTray) QCOMPARE(x.UserTime(main), 0);
                // Brought back asking for attention, and never over the window the user types in.
                QTRY_VERIFY(x.DemandsAttention(main));
                QTRY_VERIFY(InFront(x, Form3, Form1));
            }
            QVERIFY(x.Type(typed.mid(i, 1)));
            QTest::qWait(5);
        }
        QTRY_COMPARE(Form3->Edit15->text(), typed);
        QCOMPARE(x.FocusWindow(), quint32(Form3->winId()));
        QTest::qWait(100);
        QCOMPARE(ctl_->ReceivedText(), QString());
    }

    // The user's own request gives the main window the keyboard: the tray's "Show", a click on the
    // window that the alarm brought back, or a pick of it from the task bar or a pager. From then
    // on it takes the keyboard as any window does.
    void userGivesTheMainWindowTheKeyboard_data() {
        QTest::addColumn<int>("manager");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("how");  // "click", "pick" after the alarm, or the tray's "Show"
        for (const TWindowManager m : kWindowManagers) {
            const char* name = WindowManagerName(m);
            QTest::addRow("%s, Show from the tray", name) << int(m) << kInTray << "Show";
            QTest::addRow("%s, click after the alarm, from the tray", name) << int(m) << kInTray << "click";
            QTest::addRow("%s, click after the alarm, in view", name) << int(m) << kInView << "click";
            if (m == TWindowManager::None) continue;
            QTest::addRow("%s, click after the alarm, minimised", name) << int(m) << kMinimised << "click";
            // Where no manager runs, no task bar either.
            QTest::addRow("%s, picked after the alarm, from the tray", name) << int(m) << kInTray << "pick";
            QTest::addRow("%s, picked after the alarm, minimised", name) << int(m) << kMinimised << "pick";
        }
    }
    void userGivesTheMainWindowTheKeyboard() {
        QFETCH(int, manager);
        QFETCH(QString, before);
        QFETCH(QString, how);
        if (const QString why = PrepareRow(TWindowManager(manager), before); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (QTest::currentTestFailed()) return;
        const XDisplay x(display);
        QVERIFY(x.Ok());
        TypeInWindowConfig(x);
        // The settings window clear of the spot clicked below: it stays above the main window.
        Form3->move(300, Form3->y());
        const quint32 main = quint32(Form1->winId());
        PutAway(x, before);
        if (how != "Show") {
            ctl_->ClearReceived();
            AlarmPoll();
            QTRY_VERIFY(x.IsViewable(main));
            QCOMPARE(x.FocusWindow(), quint32(Form3->winId()));
            // As a user sees it: once the window manager has settled, the window no longer
            // declares that it takes no keyboard.
            QTRY_VERIFY(x.TakesKeyboard(main));
            if (how == "pick") {
                QVERIFY(x.Activate(main));
            } else {
                // A spot of the client area left of the first channel, where no control lies.
                const QRect at = x.Geometry(main);
                const QPoint spot(at.x() + 5, at.y() + at.height() / 2);
                const auto covering = [&] { return x.FrameGeometry(quint32(Form3->winId())); };
                // Moved there again where a manager put it back over the spot (fluxbox, when busy).
                QTRY_VERIFY2_WITH_TIMEOUT(
                    (Form3->move(300, Form3->y()), !covering().contains(spot)),
                    qPrintable(QStringLiteral("the settings window at %1,%2 %3x%4 covers the spot clicked")
                                   .arg(covering().x())
                                   .arg(covering().y())
                                   .arg(covering().width())
                                   .arg(covering().height())),
                    60000);  // a busy manager takes its time
                QVERIFY(!Form1->childAt(5, at.height() / 2) ||
                        Form1->childAt(5, at.height() / 2) == Form1->Client());
                QVERIFY2(x.Click(spot.x(), spot.y()), "no XTEST");
            }
            QTest::qWait(100);
            QCOMPARE(ctl_->ReceivedText(), QString());
        } else {
            // The user's last input before the pick, which a window manager weighs the keyboard's
            // request against, as the click on the tray's menu would be.
            ClickBareSpot(x, Form3);
            QVERIFY(UserPick(Form1->Show1));
            QVERIFY(Form1->isVisible());
            QVERIFY(!Form1->isMinimized());
        }
        QTRY_COMPARE(x.FocusWindow(), main);
        QVERIFY(x.TakesKeyboard(main));
        QTRY_VERIFY(!x.DemandsAttention(main));

        // Hidden and shown again as at start, it no longer asks the window manager to keep the
        // keyboard away (a user time of 0). Hidden once the program knows the window shown: Qt
        // reading the window manager's change only after the hide would find the window withdrawn
        // and keep it minimised, to be shown minimised again.
        QVERIFY(ProgramCaughtUp(x, main));
        Form1->hide();
        // Withdrawn: the window manager has let it go out of its frame.
        QTRY_VERIFY(!x.IsViewable(main));
        QTRY_COMPARE(x.Frame(main), main);
        Form1->show();
        QTRY_VERIFY(x.IsViewable(main));
        QVERIFY(x.UserTime(main) > 0);
    }

    // A message box open when the main window goes to the tray or is minimised (a bad reply's
    // error box) comes back with the window when an alarm brings it back: shown, in front of it,
    // modal, and transient for the window's native window as it is now.
    void boxComesBackWithTheWindow_data() { AddManagerRows({kInTray, kMinimised}); }
    void boxComesBackWithTheWindow() {
        QFETCH(int, manager);
        QFETCH(QString, before);
        if (const QString why = PrepareRow(TWindowManager(manager), before); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (QTest::currentTestFailed()) return;
        const XDisplay x(display);
        QVERIFY(x.Ok());
        Start();
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Connect();
        InstallMessageBoxReporter();
        // The box's modal loop runs inside this test's wait: the steps run from the box answerer.
        bool done = false;
        bool checked = false;
        BoxAnswerer answer([&](QMessageBox* box) {
            if (done) return;
            done = true;
            const auto close = qScopeGuard([box] { PressOk(box); });
            CheckBoxComesBack(x, box, before);
            checked = !QTest::currentTestFailed();
        });
        ctl_->Send(QStringLiteral("RELAY-STATE-255,x,0,0,0,OK"));
        QTRY_VERIFY_WITH_TIMEOUT(done && VisibleMessageBoxes() == 0, 30000);
        answer.Stop();
        QVERIFY(checked);
        fx_->CaptureReports();
    }
    void CheckBoxComesBack(const XDisplay& x, QMessageBox* box, const QString& before) {
        QCOMPARE(box->text(), QStringLiteral("'x' is not a valid integer value."));
        QTRY_VERIFY(x.IsViewable(quint32(box->winId())));
        // The box holds the keyboard before the user minimises: a window manager that is still
        // to give it the keyboard brings its window back for it.
        QTRY_COMPARE(x.FocusWindow(), quint32(box->winId()));
        PutAway(x, before);
        for (int alarm = 0; alarm < 2; ++alarm) {
            AlarmPoll();
            const quint32 main = quint32(Form1->winId());
            const quint32 shown = quint32(box->winId());
            QTRY_VERIFY(x.IsViewable(main));
            QTRY_VERIFY(x.IsViewable(shown));
            QVERIFY(box->isVisible() && !box->isMinimized());
            QCOMPARE(x.TransientFor(shown), main);
            QCOMPARE(QGuiApplication::modalWindow(), box->windowHandle());
            QTRY_VERIFY(x.Stacking().indexOf(x.Frame(shown)) > x.Stacking().indexOf(x.Frame(main)));
            // Once more from where the row puts it: the second time round goes the same way.
            if (alarm == 0) PutAway(x, before);
        }
    }

    // Each window on each screen: on the screen whole; at its design place and size where it fits
    // there; every control at its design place, in reach by scrolling; the main window's status
    // bar in view along the bottom, its texts apart and over no control. A window manager may also
    // make a window smaller than the screen.
    void windowsFitTheScreen_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("shrunkTo");  // by the window manager once shown; empty if not
        for (const char* window : {"main", "Device Config", "Window Config", "Timer-Config"})
            for (int screen = 0; screen < int(kScreens.size()); ++screen)
                QTest::addRow("%s on %s", window, kScreens.begin()[screen]) << screen << window << QSize();
        QTest::newRow("main shrunk to 500x400") << 0 << "main" << QSize(500, 400);
        QTest::newRow("Device Config shrunk to 500x400") << 0 << "Device Config" << QSize(500, 400);
    }
    void windowsFitTheScreen() {
        QFETCH(int, screen);
        QFETCH(QString, window);
        QFETCH(QSize, shrunkTo);
        if (display.isEmpty()) QSKIP("no Xvfb");
        QScreen* on = QGuiApplication::screens().value(screen);
        QVERIFY(on);
        Start();
        TForm* w = Window(window);
        QVERIFY(w);
        w->setScreen(on);
        const QSize designSize = w->size();
        const QPoint designPlace = w->pos();
        const QSize designClient = w->Client()->size();
        // The controls in the client area (the main window's camera viewers lie right of it).
        QHash<QWidget*, QRect> designed;
        for (QWidget* c : w->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->isHidden() && QRect(QPoint(), designClient).intersects(c->geometry()))
                designed.insert(c, c->geometry());

        if (w == Form1)
            w->show();  // as start-up shows it
        else
            ShowWindow(w == Form2 ? TWindow::Form2 : w == Form3 ? TWindow::Form3 : TWindow::Form6);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        if (!shrunkTo.isEmpty()) {
            w->resize(shrunkTo);
            QTRY_COMPARE(w->size(), shrunkTo);
        }
        QCoreApplication::sendPostedEvents();

        const QRect area = on->availableGeometry();
        QVERIFY2(area.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1x%2+%3+%4")
                                                                   .arg(w->frameGeometry().width())
                                                                   .arg(w->frameGeometry().height())
                                                                   .arg(w->frameGeometry().x())
                                                                   .arg(w->frameGeometry().y())));
        const bool fits = designSize.width() <= area.width() && designSize.height() <= area.height();
        if (shrunkTo.isEmpty() && fits) QCOMPARE(w->size(), designSize);
        if (w == Form1 && shrunkTo.isEmpty() && area.contains(QRect(designPlace, designSize)))
            QCOMPARE(w->pos(), designPlace);

        // The controls keep their places; the client area does not shrink but scrolls.
        for (auto it = designed.cbegin(); it != designed.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
        QVERIFY(w->Client()->width() >= designClient.width());
        QVERIFY(w->Client()->height() >= designClient.height());
        auto* scroll = w->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Where the area has room for a scroll bar beside the design size, the window takes it and
        // scrolls one way only.
        const QMargins frame(w->geometry().left() - w->frameGeometry().left(),
                             w->geometry().top() - w->frameGeometry().top(),
                             w->frameGeometry().right() - w->geometry().right(),
                             w->frameGeometry().bottom() - w->geometry().bottom());
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        const QSize room = area.size().shrunkBy(frame);
        if (shrunkTo.isEmpty() && designSize.width() + bar <= room.width())
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        if (shrunkTo.isEmpty() && designSize.height() + bar <= room.height())
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        for (auto it = designed.cbegin(); it != designed.cend(); ++it) {
            QWidget* c = it.key();
            scroll->ensureWidgetVisible(c, 0, 0);
            const QSize view = scroll->viewport()->size();
            const QRect seen = VisibleRect(c);
            if (c->width() <= view.width() && c->height() <= view.height())
                QVERIFY2(seen.size() == c->size(), qPrintable(Describe(c)));
            else
                QVERIFY2(!seen.isEmpty(), qPrintable(Describe(c)));
        }

        if (w != Form1) return;
        // The status bar: along the bottom of the window, over no control, its texts apart; scrolled
        // fully right, its last panel in view.
        QList<QLabel*> panels = Form1->StatusBar1->findChildren<QLabel*>();
        std::sort(panels.begin(), panels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QVERIFY(!panels.isEmpty());
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            for (const int value : {bar->minimum(), bar->maximum()}) {
                bar->setValue(value);
                if (scroll->horizontalScrollBar()->value() == scroll->horizontalScrollBar()->maximum())
                    QCOMPARE(VisibleRect(panels.last()).size(), panels.last()->size());
                const QRect status = VisibleRect(Form1->StatusBar1);
                QCOMPARE(status.height(), 19);
                QVERIFY(status.width() >= std::min(w->width(), 796) - 20);
                QCOMPARE(status.bottom(), w->rect().bottom());
                for (QWidget* c : w->Client()->findChildren<QWidget*>())
                    if (c->isVisible() && c != Form1->StatusBar1 && !Form1->StatusBar1->isAncestorOf(c))
                        QVERIFY2(!VisibleRect(c).intersects(status), qPrintable(Describe(c)));
            }
        QCOMPARE(panels.size(), 4);
        for (QLabel* a : panels)
            for (QLabel* b : panels)
                if (a != b) QVERIFY(!a->geometry().intersects(b->geometry()));
    }

    // The camera views widen the main window; on a narrow screen it stays on the screen and the
    // cameras are reached by scrolling.
    void camerasOnANarrowScreen() {
        if (display.isEmpty()) QSKIP("no Xvfb");
        QScreen* on = QGuiApplication::screens().value(Screen("1024x600"));
        QVERIFY(on);
        Start();
        Form1->setScreen(on);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(UserPick(Form1->N9));
        QCoreApplication::sendPostedEvents();
        QVERIFY(on->availableGeometry().contains(Form1->frameGeometry()));
        auto* scroll = Form1->findChild<QScrollArea*>();
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(Form1->AxRemote1, 0, 0);
        QCOMPARE(VisibleRect(Form1->AxRemote1).size(), Form1->AxRemote1->size());

        // Closed again: the window keeps within the screen.
        QVERIFY(UserPick(Form1->N10));
        QCoreApplication::sendPostedEvents();
        QVERIFY(on->availableGeometry().contains(Form1->frameGeometry()));
    }

    // A window opens with its whole frame in the screen's usable area: at its place where it
    // fits, otherwise moved only as far as needed; a dock that reserves a strip of the screen (as a
    // desktop's panel does) is kept clear.
    void placedWindowOpensInTheUsableArea_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QPoint>("place");  // the frame's, as placed before the first show
        QTest::addColumn<QSize>("size");    // the client area's
        QTest::addColumn<int>("dock");      // the height of a dock along the top edge; 0: none
        QTest::newRow("fits, 1024x600") << Screen("1024x600") << QPoint(100, 100) << QSize(400, 300) << 0;
        QTest::newRow("near the right edge, 1024x600")
            << Screen("1024x600") << QPoint(900, 100) << QSize(400, 300) << 0;
        QTest::newRow("near the bottom, 500x400")
            << Screen("500x400") << QPoint(50, 300) << QSize(300, 200) << 0;
        QTest::newRow("under a dock, 1366x768")
            << Screen("1366x768") << QPoint(100, 10) << QSize(400, 300) << 40;
        QTest::newRow("taller than the room below a dock, 1024x600")
            << Screen("1024x600") << QPoint(0, 129) << QSize(400, 560) << 40;
    }
    void placedWindowOpensInTheUsableArea() {
        QFETCH(int, screen);
        QFETCH(QPoint, place);
        QFETCH(QSize, size);
        QFETCH(int, dock);
        if (running != TWindowManager::Openbox) QSKIP("no Xvfb with openbox");
        QScreen* on = QGuiApplication::screens().value(screen);
        QVERIFY(on);
        const XDisplay x(display + '.' + QByteArray::number(screen));
        QVERIFY(x.Ok());
        if (dock) {
            QVERIFY(x.ShowTopDock(dock));
            QTRY_COMPARE_WITH_TIMEOUT(on->availableGeometry().top(), dock,
                                      60000);  // a busy manager takes its time
        }
        const QRect area = on->availableGeometry();
        TForm w(QStringLiteral("Placed"), size.width(), size.height());
        w.setScreen(on);
        w.move(place);
        w.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect frame = x.FrameGeometry(quint32(w.winId()));
        const QString seen = QStringLiteral("frame %1x%2+%3+%4 in %5x%6+%7+%8")
                                 .arg(frame.width())
                                 .arg(frame.height())
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(area.x())
                                 .arg(area.y());
        QVERIFY2(frame != x.Geometry(quint32(w.winId())), qPrintable(seen));
        QVERIFY2(area.contains(frame), qPrintable(seen));
        const QPoint expected(std::clamp(place.x(), area.left(), area.right() + 1 - frame.width()),
                              std::clamp(place.y(), area.top(), area.bottom() + 1 - frame.height()));
        QVERIFY2(frame.topLeft() == expected, qPrintable(seen));
        QCOMPARE(w.frameGeometry(), frame);
    }

    // A window that the user moved partly off the screen, minimised and brought back, by the window
    // system or by the alarm's call, keeps its place.
    void minimisedAndRestoredKeepsItsPlace_data() {
        QTest::addColumn<bool>("alarm");  // else restored through the window system
        QTest::newRow("restored") << false;
        QTest::newRow("brought back by the alarm") << true;
    }
    void minimisedAndRestoredKeepsItsPlace() {
        QFETCH(bool, alarm);
        if (running != TWindowManager::Openbox) QSKIP("no Xvfb with openbox");
        const XDisplay x(display);
        QVERIFY(x.Ok());
        TForm w(QStringLiteral("Moved"), 400, 300);
        w.move(100, 100);
        w.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.frameGeometry() != w.geometry());
        // Moved once the window manager has settled, as a user moves it: until then the program
        // holds the window at its place.
        QVERIFY(QTest::qWaitFor([&] { return !w.HoldsPlace(); }, 30000));
        w.move(-150, 900);
        QTRY_COMPARE(x.FrameGeometry(quint32(w.winId())).topLeft(), QPoint(-150, 900));
        const QRect placed = x.Geometry(quint32(w.winId()));
        w.showMinimized();
        QTRY_VERIFY(x.IsIconic(quint32(w.winId())));
        if (alarm)
            w.BringBack();
        else
            w.showNormal();
        QTRY_VERIFY(x.IsViewable(quint32(w.winId())));
        QTest::qWait(200);
        QCOMPARE(x.Geometry(quint32(w.winId())), placed);
        QCOMPARE(x.FrameGeometry(quint32(w.winId())).topLeft(), QPoint(-150, 900));
    }

    // Tab goes from control to control of a window and never stops where nothing is seen: the
    // scroll area that holds the client area takes no Tab stop.
    void tabStopsOnlyOnControls_data() {
        QTest::addColumn<QString>("window");
        for (const char* window : {"main", "Device Config", "Window Config", "Controller List Setting"})
            QTest::newRow(window) << window;
    }
    void tabStopsOnlyOnControls() {
        QFETCH(QString, window);
        if (display.isEmpty()) QSKIP("no Xvfb");
        Start();
        TForm* w = window == "Controller List Setting" ? Form7 : Window(window);
        QVERIFY(w);
        w->Show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* scroll = w->findChild<QScrollArea*>();
        QVERIFY(scroll);
        int stops = 0;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) ++stops;
        QVERIFY(stops > 1);
        QTest::keyClick(w, Qt::Key_Tab);
        QSet<QWidget*> visited;
        for (int i = 0; i < stops + 2; ++i) {
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at);
            QVERIFY2(at != scroll && at != scroll->viewport() && at != w->Client() && at != w,
                     qPrintable(Describe(at)));
            QVERIFY2(at->isVisible() && at->window() == w, qPrintable(Describe(at)));
            visited.insert(at);
            QTest::keyClick(at, Qt::Key_Tab);
        }
        QVERIFY(visited.size() > 1);
    }

    // The camera views keep the main window's height, whether the screen is narrower than the
    // widened window or not, and "IPCamera Close" gives it back its width.
    void camerasKeepTheHeight_data() {
        QTest::addColumn<int>("screen");
        QTest::newRow("1280x1024") << Screen("1280x1024");
        QTest::newRow("1366x768") << Screen("1366x768");
        QTest::newRow("1024x600") << Screen("1024x600");
    }
    void camerasKeepTheHeight() {
        QFETCH(int, screen);
        if (display.isEmpty()) QSKIP("no Xvfb");
        QScreen* on = QGuiApplication::screens().value(screen);
        QVERIFY(on);
        Start();
        Form1->setScreen(on);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const int height = Form1->height();
        for (TMenuItem* item : {Form1->N9, Form1->N22, Form1->N42, Form1->N10, Form1->N22, Form1->N10}) {
            QVERIFY(UserPick(item));
            Form5->hide();
            QCoreApplication::sendPostedEvents();
            QTest::qWait(50);
            QVERIFY2(Form1->height() == height,
                     qPrintable(item->Caption() +
                                QStringLiteral(": %1 high, was %2").arg(Form1->height()).arg(height)));
            QVERIFY(on->availableGeometry().contains(Form1->frameGeometry()));
        }
    }

    // Each style, picked while the program runs or given at its start (-stylesheet): every label
    // and field of the settings windows shows its whole text, in the windows' design font.
    void stylesShowWholeTexts_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("atStart");
        QTest::newRow("no style") << QString() << false;
        for (const QString& style : TStyleManager::StyleNames()) {
            QTest::addRow("%s picked", qPrintable(style)) << style << false;
            QTest::addRow("%s at start", qPrintable(style)) << style << true;
        }
    }
    void stylesShowWholeTexts() {
        QFETCH(QString, style);
        QFETCH(bool, atStart);
        if (atStart) {
            QFile sheet(QStringLiteral(":/styles/%1.qss").arg(style));
            QVERIFY(sheet.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        }
        Start();
        // As at start: the main window shown, the others left unpolished until they open.
        Form1->show();
        DeferPolishOfHiddenWindows();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        if (!style.isEmpty() && !atStart) TStyleManager::SetStyle(style);
        TForm* const windows[] = {Form2, Form3, Form4, Form6, Form7, Form8};  // in the order of TWindow
        for (const TWindow which : {TWindow::Form2, TWindow::Form3, TWindow::Form4, TWindow::Form6,
                                    TWindow::Form7, TWindow::Form8}) {
            ShowWindow(which);
            TForm* w = windows[std::size_t(which)];
            QVERIFY(QTest::qWaitForWindowExposed(w));
            for (QLabel* label : w->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                QCOMPARE(label->font(), w->font());
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(Describe(label)));
                for (QObject* o : label->parentWidget()->children()) {
                    auto* sibling = qobject_cast<QWidget*>(o);
                    if (!sibling || sibling == label || !sibling->isVisible()) continue;
                    QVERIFY2(!sibling->geometry().intersects(label->geometry()),
                             qPrintable(Describe(label) + QStringLiteral(" under ") + Describe(sibling)));
                }
            }
            for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
                if (!edit->isVisible() || edit->text().isEmpty()) continue;
                QCOMPARE(edit->font(), w->font());
                QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) + 1 <= TextRoom(edit),
                         qPrintable(Describe(edit)));
            }
            w->hide();
        }
    }
};

int main(int argc, char** argv) {
    const QByteArray display = StartXvfb(kScreens);
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        DesktopTest test;
        test.display = display;
        // Qt reads what the manager offers as it starts, and again whenever another takes over.
        test.Manage(TWindowManager::Openbox, int(kScreens.size()));
        rc = QTest::qExec(&test, argc, argv);
    }
    StopXvfb();
    return rc;
}

#include "ui_desktop.moc"
