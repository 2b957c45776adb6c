// Where the windows open and stay, on a real X display under each window manager the panel is
// used with (openbox, icewm, fluxbox, xfwm4, metacity) and none. The program runs itself once per
// window manager, each run on a display of its own, all at once; TARVO_WINDOW_MANAGER=<name> runs
// one. Under none the test itself plays a window manager that answers the frame request late, never,
// with a frame larger than the screen, or that has ended and left its marks on the root window.
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ui/Form.h"
#include "support/Fixture.h"
#include "support/SelfRun.h"
#include "support/XDisplay.h"
#include "support/Xvfb.h"

namespace {

// Screen 0 takes every window at its design size; screen 1 is a small laptop's; screen 2 is wide
// enough for the camera views but short.
constexpr std::initializer_list<const char*> kScreens = {"1600x1024x24", "1024x600x24", "1600x600x24"};

// How long a window manager may take to withdraw or show a window again while six
// displays and their managers share a busy machine.
constexpr int kSlowManager = 15000;

QString Text(const QRect& r) {
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y());
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// A window manager played by the test on a display that has none: the marks a manager leaves on
// the root window, the frame it announces for a window, and the frame requests it sees.
class FakeManager {
public:
    explicit FakeManager(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // The requests go to the root window; a client that watches its children sees them too.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    }
    ~FakeManager() {
        xcb_delete_property(c_, root_, Atom("_NET_SUPPORTING_WM_CHECK"));
        xcb_delete_property(c_, root_, Atom("_NET_SUPPORTED"));
        Sync();
        xcb_disconnect(c_);
    }
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    // Marks the root window as managed by a manager that offers the frame request. ended: the
    // manager has ended, its check window gone, while its marks stay. asBytes: the check window's
    // own mark written as four bytes (format 8), not as the window it names: no manager's mark.
    void Announce(bool ended, bool asBytes = false) {
        const xcb_window_t check = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = Atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, asBytes ? 8 : 32,
                            asBytes ? 4 : 1, &check);
        // The frame request last: a manager may list what it offers in any order.
        const xcb_atom_t supported[] = {Atom("_NET_SUPPORTING_WM_CHECK"), Atom("_NET_FRAME_EXTENTS"),
                                        Atom("_NET_REQUEST_FRAME_EXTENTS")};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 3,
                            supported);
        if (ended) xcb_destroy_window(c_, check);
        Sync();
    }
    // Sets the window's frame as the manager announces it: left, right, top, bottom. A broken
    // manager may write the four values as bytes (format 8) in place of 32-bit values.
    void SetFrame(quint32 window, const QList<quint32>& extents, bool asBytes = false) {
        QByteArray bytes;
        for (const quint32 v : extents) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        if (asBytes)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_FRAME_EXTENTS"),
                                XCB_ATOM_CARDINAL, 8, quint32(bytes.size()), bytes.constData());
        else
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_FRAME_EXTENTS"),
                                XCB_ATOM_CARDINAL, 32, quint32(extents.size()), extents.constData());
        Sync();
    }
    // Takes the window in hand (WM_STATE normal), or gives it up as a manager finishing a
    // withdrawal does: unmapped, its WM_STATE removed.
    void Manage(quint32 window) {
        const quint32 normal[] = {1, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("WM_STATE"), Atom("WM_STATE"), 32, 2,
                            normal);
        Sync();
    }
    void GiveUp(quint32 window) {
        xcb_unmap_window(c_, window);
        xcb_delete_property(c_, window, Atom("WM_STATE"));
        Sync();
    }
    // Takes the requests to map the root window's children, as a window manager does: a window
    // shown is mapped only when the manager maps it.
    void Redirect() {
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    // Maps the window itself: as a manager takes a window in hand, also with redirection ended.
    void Map(quint32 window) {
        xcb_map_window(c_, window);
        Sync();
    }
    void EndRedirect() {
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    // Moves the window within its parent, as a manager places it or as the user drags it.
    void Move(quint32 window, QPoint at) {
        const quint32 xy[] = {quint32(at.x()), quint32(at.y())};
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
        Sync();
    }
    // Puts the window, mapped, into a frame of the manager's that covers the screen and is not yet
    // mapped: the window is mapped but not on screen until the frame is (MapFrame).
    void FrameUnmapped(quint32 window, QPoint at) {
        frame_ = xcb_generate_id(c_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, frame_, root_, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        xcb_reparent_window(c_, window, frame_, qint16(at.x()), qint16(at.y()));
        xcb_map_window(c_, window);
        Sync();
    }
    void MapFrame() {
        xcb_map_window(c_, frame_);
        Sync();
    }
    // How many requests to map the window have come; other events are dropped.
    int MapRequests(quint32 window) {
        Sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_MAP_REQUEST)
                ++mapRequests_[reinterpret_cast<xcb_map_request_event_t*>(event)->window];
            std::free(event);
        }
        return mapRequests_.value(window);
    }
    // The windows whose frame was asked for since the last call.
    QList<quint32> Requests() {
        QList<quint32> asked;
        const xcb_atom_t request = Atom("_NET_REQUEST_FRAME_EXTENTS");
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == request) asked << message->window;
            }
            std::free(event);
        }
        return asked;
    }

private:
    xcb_atom_t Atom(const char* name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, quint16(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A round trip: the server has done what was asked before the program looks.
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t frame_ = 0;
    QHash<quint32, int> mapRequests_;
};

}  // namespace

class PlacementTest : public QObject {
    Q_OBJECT

public:
    QByteArray display;  // empty without Xvfb
    TWindowManager manager = TWindowManager::None;
    bool managed = false;  // the manager runs (None: always)

protected:
    std::unique_ptr<Fixture> fx_;

    // The window's frame as the X server shows it: the window with the borders its manager
    // announces (metacity's frame window also holds invisible borders for resizing), the frame
    // window where the manager announces none, the window itself without a manager.
    QRect ShownFrame(const XDisplay& x, const QWidget* w) const {
        const auto id = quint32(w->winId());
        const std::optional<QMargins> extents = Extents(id);
        return extents ? x.Geometry(id).marginsAdded(*extents) : x.FrameGeometry(id);
    }
    std::optional<QMargins> Extents(quint32 window) const {
        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        const char name[] = "_NET_FRAME_EXTENTS";
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(std::strlen(name)), name), nullptr));
        std::optional<QMargins> extents;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
                const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
                extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
            }
        }
        xcb_disconnect(c);
        return extents;
    }
    // Waits until the window is on screen, framed by its manager, and has stopped moving; returns
    // its frame then.
    QRect Settled(const XDisplay& x, QWidget* w) const {
        if (!QTest::qWaitForWindowExposed(w)) return QRect();
        const auto id = quint32(w->winId());
        if (manager != TWindowManager::None &&
            !QTest::qWaitFor([&] { return x.FrameGeometry(id) != x.Geometry(id); }))
            return QRect();
        // The program holds a newly shown window at its place until the manager has settled; a
        // busy manager's own place, seen before the program has put the window back, is not where
        // it stays.
        if (const auto* form = qobject_cast<const TForm*>(w);
            form && !QTest::qWaitFor([&] { return !form->HoldsPlace(); }, 30000))
            return QRect();
        QRect now = ShownFrame(x, w);
        for (int steady = 0, i = 0; steady < 3 && i < 200; ++i) {
            QTest::qWait(20);
            const QRect next = ShownFrame(x, w);
            steady = next == now ? steady + 1 : 0;
            now = next;
        }
        return now;
    }
    void Start() {
        QVERIFY(fx_->WriteSettings("[NetWork_Config]\nIP=127.0.0.1\nPort=1\n"));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
    }

private slots:
    void initTestCase() {
        // A window manager's panels (icewm's task bar) take their strips of the screens a moment
        // after it starts: the usable areas are awaited until they stay the same.
        QList<QRect> areas;
        for (int settled = 0, i = 0; settled < 5 && i < 100; ++i) {
            QList<QRect> now;
            for (const QScreen* s : QGuiApplication::screens()) now << s->availableGeometry();
            settled = now == areas ? settled + 1 : 0;
            areas = now;
            QTest::qWait(50);
        }
    }
    void init() {
        if (!managed) QSKIP(qPrintable(QStringLiteral("needs Xvfb and %1").arg(WindowManagerName(manager))));
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    }
    void cleanup() {
        ReleaseForms();
        const QStringList reports = fx_ ? fx_->reports : QStringList();
        fx_.reset();
        QCOMPARE(reports, QStringList());
    }

    // A window without a place of its own opens centred over the main window, moved only as far as
    // the screen's usable area needs: never at the screen's corner over the main window's title bar
    // and menus.
    void windowsWithoutAPlaceOpenOverTheMainWindow_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("Device Config") << int(TWindow::Form2);
        QTest::newRow("Window Config") << int(TWindow::Form3);
        QTest::newRow("IPCamera Config") << int(TWindow::Form4);
        QTest::newRow("Timer-Config") << int(TWindow::Form6);
        QTest::newRow("Controller List Setting") << int(TWindow::Form7);
        QTest::newRow("WiFi WAN Testing") << int(TWindow::Form8);
    }
    void windowsWithoutAPlaceOpenOverTheMainWindow() {
        QFETCH(int, window);
        const XDisplay x(display);
        QVERIFY(x.Ok());
        Start();
        Form1->show();
        const QRect main = Settled(x, Form1);
        QVERIFY(!main.isEmpty());
        ShowWindow(TWindow(window));
        TForm* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != Form1 && top->isVisible() && qobject_cast<TForm*>(top)) w = qobject_cast<TForm*>(top);
        QVERIFY(w);
        const QRect frame = Settled(x, w);
        QVERIFY(!frame.isEmpty());
        const QRect area = Form1->screen()->availableGeometry();
        QRect expected(QPoint(), frame.size());
        expected.moveCenter(main.center());
        expected.moveTo(std::clamp(expected.x(), area.left(), area.right() + 1 - frame.width()),
                        std::clamp(expected.y(), area.top(), area.bottom() + 1 - frame.height()));
        const QString seen = QStringLiteral("frame %1, main window %2").arg(Text(frame), Text(main));
        QVERIFY2(area.contains(frame), qPrintable(seen));
        QVERIFY2((frame.topLeft() - expected.topLeft()).manhattanLength() <= 2,
                 qPrintable(seen + QStringLiteral(", expected at %1").arg(Text(expected))));
    }

    // A window larger than the screen's usable area is made smaller, frame included, and takes the
    // room of a scroll bar so that it scrolls one way only: the main window on a small screen, and
    // widened for the camera views on a short one; on a large one the widened window is exactly as
    // wide as asked, both borders counted.
    void mainWindowFitsTheScreen_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("outerWidth");  // SetWidth; 0: none
        QTest::newRow("1024x600") << 1 << 0;
        QTest::newRow("1600x600, cameras") << 2 << 1300;
        QTest::newRow("1600x1024, cameras") << 0 << 1300;
    }
    void mainWindowFitsTheScreen() {
        QFETCH(int, screen);
        QFETCH(int, outerWidth);
        QScreen* on = QGuiApplication::screens().value(screen);
        QVERIFY(on);
        const XDisplay x(display + '.' + QByteArray::number(screen));
        QVERIFY(x.Ok());
        Start();
        Form1->setScreen(on);
        const QSize design = Form1->size();
        Form1->show();
        QVERIFY(!Settled(x, Form1).isEmpty());
        if (outerWidth) Form1->SetWidth(outerWidth);
        const QRect area = on->availableGeometry();
        const QMargins frame = Extents(quint32(Form1->winId())).value_or(QMargins());
        auto* scroll = Form1->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        const bool tall = design.height() + frame.top() + frame.bottom() > area.height();
        const int width =
            (outerWidth ? outerWidth - frame.left() - frame.right() : design.width()) + (tall ? bar : 0);
        const QSize expected(width, tall ? area.height() - frame.top() - frame.bottom() : design.height());
        QTRY_COMPARE(x.Geometry(quint32(Form1->winId())).size(), expected);
        const QRect shown = Settled(x, Form1);
        QVERIFY2(area.contains(shown), qPrintable(Text(shown)));
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    }
};

// The rows that need a window manager to move the window.
class ManagedPlacementTest : public PlacementTest {
    Q_OBJECT

private slots:
    // The main window comes back at its place, 50 times over (10 partly off the screen), from hidden:
    // by the tray's "Show" or by an alarm, where it opened or where the user left it partly off the
    // screen. (From
    // minimised: ui_desktop's minimisedAndRestoredKeepsItsPlace.)
    void mainWindowKeepsItsPlace_data() {
        QTest::addColumn<bool>("alarm");      // else the tray's "Show"
        QTest::addColumn<bool>("offScreen");  // moved two thirds off the screen's right edge
        QTest::newRow("Show") << false << false;
        QTest::newRow("alarm") << true << false;
        // icewm and metacity keep a window that a pager moves on the screen: never partly off it.
        if (manager == TWindowManager::IceWM || manager == TWindowManager::Metacity) return;
        QTest::newRow("Show, partly off the screen") << false << true;
        QTest::newRow("alarm, partly off the screen") << true << true;
    }
    void mainWindowKeepsItsPlace() {
        QFETCH(bool, alarm);
        QFETCH(bool, offScreen);
        const XDisplay x(display);
        QVERIFY(x.Ok());
        Start();
        Form1->show();
        QRect frame = Settled(x, Form1);
        QVERIFY(!frame.isEmpty());
        if (offScreen) {
            // As the user drags it: the window manager moves the frame.
            QTest::qWait(1500);
            const auto id = quint32(Form1->winId());
            const QRect area = Form1->screen()->availableGeometry();
            QVERIFY(x.MoveFrame(id, QPoint(area.right() + 1 - frame.width() / 3, frame.y())));
            QVERIFY2(QTest::qWaitFor(
                         [&] { return ShownFrame(x, Form1).x() > area.right() - frame.width() / 2; }, 60000),
                     "the window manager did not move the frame as the pager asked");
            frame = Settled(x, Form1);
        }
        const QString was = Text(frame);
        // openbox at times moves a window mapped again partly off the screen straight onto it before
        // the program puts it back; it may stand there, at the screen's edge, and nowhere else.
        QRect onScreen = frame;
        onScreen.moveRight(Form1->screen()->availableGeometry().right());
        const auto atItsPlace = [&] {
            const QRect now = ShownFrame(x, Form1);
            return now == frame || (offScreen && manager == TWindowManager::Openbox && now == onScreen);
        };
        // Partly off the screen, a window manager that misplaces it does so at once.
        const int cycles = offScreen ? 10 : 50;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            // Hidden as a user hides it, well after the show: once the program has handled what the
            // window manager did (Qt's frame of the window among it).
            QVERIFY(ProgramCaughtUp(x, quint32(Form1->winId())));
            Form1->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!x.IsViewable(quint32(Form1->winId())), kSlowManager);
            // Withdrawn: the window manager has let it go out of its frame, as it has long done
            // when a user or an alarm brings it back (a show before that:
            // windowGivenUpWhileShownIsMappedAgain).
            QTRY_COMPARE_WITH_TIMEOUT(x.Frame(quint32(Form1->winId())), quint32(Form1->winId()),
                                      kSlowManager);
            if (alarm)
                Form1->RestoreAndShow();
            else
                Form1->Show1Click();
            QTRY_VERIFY2_WITH_TIMEOUT(x.IsViewable(quint32(Form1->winId())),
                                      qPrintable(QStringLiteral("cycle %1: %2 (Qt: %3, %4)")
                                                     .arg(cycle)
                                                     .arg(x.Describe(quint32(Form1->winId())))
                                                     .arg(Form1->isVisible() ? "shown" : "hidden")
                                                     .arg(Form1->isMinimized() ? "minimised" : "normal")),
                                      kSlowManager);
            QTRY_VERIFY2(atItsPlace(),
                         qPrintable(QStringLiteral("cycle %1: at %2, was %3 (Qt: %4)")
                                        .arg(cycle)
                                        .arg(Text(ShownFrame(x, Form1)), was, Text(Form1->geometry()))));
        }
    }
};

// Where no manager runs, the test plays one: its marks, its frame and its requests.
class UnmanagedPlacementTest : public PlacementTest {
    Q_OBJECT

private slots:
    // The frame as a window manager announces it (the test plays the manager): used for the fit
    // when it comes before the show or later, not waited for, and not used when it leaves no room
    // on the screen or its manager has ended. The window is placed near the bottom right corner,
    // so that the frame moves it.
    void frameAsTheManagerAnnouncesIt_data() {
        QTest::addColumn<bool>("ended");            // the manager has ended, its marks left
        QTest::addColumn<QList<quint32>>("frame");  // left, right, top, bottom; empty: none
        QTest::addColumn<bool>("asBytes");          // the manager's check written as bytes
        QTest::addColumn<QString>("when");          // "before" the show, "late", "never"
        QTest::addColumn<bool>("asks");             // the frame is asked for
        QTest::addColumn<bool>("used");
        const QList<quint32> frame = {3, 17, 30, 5};
        // First: until a manager has announced a frame for any window, none stands in for it.
        QTest::newRow("never announced") << false << QList<quint32>() << false << "never" << true << false;
        QTest::newRow("ended manager") << true << QList<quint32>() << false << "never" << false << false;
        QTest::newRow("announced before the show") << false << frame << false << "before" << false << true;
        QTest::newRow("announced late") << false << frame << false << "late" << true << true;
        QTest::newRow("check written as bytes")
            << false << QList<quint32>() << true << "never" << false << false;
        QTest::newRow("900 pixels each side")
            << false << QList<quint32>{900, 900, 900, 900} << false << "before" << false << false;
        QTest::newRow("10000 pixels each side")
            << false << QList<quint32>{10000, 10000, 10000, 10000} << false << "before" << true << false;
        QTest::newRow("taller than the screen")
            << false << QList<quint32>{0, 0, 1100, 0} << false << "before" << false << false;
        // -3000, 0, -2000, 0: Qt takes the values as signed.
        QTest::newRow("below 0, announced late")
            << false << QList<quint32>{quint32(-3000), 0, quint32(-2000), 0} << false << "late" << true
            << false;
    }
    void frameAsTheManagerAnnouncesIt() {
        QFETCH(bool, ended);
        QFETCH(QList<quint32>, frame);
        QFETCH(bool, asBytes);
        QFETCH(QString, when);
        QFETCH(bool, asks);
        QFETCH(bool, used);
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        fake.Announce(ended, asBytes);
        TForm w(QStringLiteral("Placed"), 400, 300);
        w.move(1400, 900);
        const auto id = quint32(w.winId());
        if (when == "before") fake.SetFrame(id, frame);
        QElapsedTimer clock;
        clock.start();
        w.Show();
        // Generous: a loaded machine cannot make a show without a wait take this long.
        QVERIFY2(clock.elapsed() < 1000,
                 qPrintable(QStringLiteral("shown after %1 ms").arg(clock.elapsed())));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<quint32> asked = fake.Requests();
        QCOMPARE(asked.contains(id), asks);
        if (when == "late") {
            fake.SetFrame(id, frame);
            // Qt has read it: the widening below goes by it.
            QVERIFY(ProgramCaughtUp(x, id));
        }

        const QMargins m =
            used ? QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3])) : QMargins();
        const QSize outer = QSize(400, 300).grownBy(m);
        const QRect area = w.screen()->availableGeometry();
        const QPoint at(std::min(1400, area.right() + 1 - outer.width()),
                        std::min(900, area.bottom() + 1 - outer.height()));
        QTRY_COMPARE(x.Geometry(id), QRect(at + QPoint(m.left(), m.top()), QSize(400, 300)));
        // Widened, the frame stays within the area: the client area moves left by what the frame
        // no longer fits, at once.
        w.SetWidth(1000);
        const QPoint widened(std::min(at.x(), area.right() + 1 - 1000) + m.left(), at.y() + m.top());
        QCOMPARE(w.geometry().topLeft(), widened);
        QTRY_COMPARE(x.Geometry(id), QRect(widened, QSize(1000 - m.left() - m.right(), 300)));
    }

    // A window shown again before its window manager had done withdrawing it is given up by the
    // manager as it finishes (the test plays that manager): the window, shown as far as the
    // program knows, is mapped again.
    void windowGivenUpWhileShownIsMappedAgain() {
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        TForm w(QStringLiteral("Given up"), 400, 300);
        w.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto id = quint32(w.winId());
        fake.Manage(id);
        fake.GiveUp(id);
        QVERIFY(w.isVisible());
        QTRY_VERIFY(x.IsViewable(id));
        // A window the program hid stays hidden when its manager gives it up.
        w.hide();
        QTRY_VERIFY(!x.IsViewable(id));
        fake.Manage(id);
        fake.GiveUp(id);
        // Well past the program's look at a giving up, a quarter of a second after it.
        QVERIFY(ProgramCaughtUp(x, id));
        QTest::qWait(1000);
        QVERIFY(!x.IsViewable(id));
    }

    // A busy window manager that has yet to take a window shown again in hand is asked once: the
    // end of the withdrawal before the show, which the program learns of only after it, is no
    // giving up of the window (a second request makes fluxbox lose the window). A giving up after
    // the show is.
    void busyManagerIsAskedOncePerShow() {
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        fake.Redirect();
        TForm w(QStringLiteral("Busy manager"), 400, 300);
        const auto id = quint32(w.winId());
        w.Show();
        QTRY_COMPARE(fake.MapRequests(id), 1);
        fake.Manage(id);
        fake.Map(id);
        QTRY_VERIFY(x.IsViewable(id));
        // Hidden, withdrawn by the manager, and shown again before the program has read of it.
        w.hide();
        fake.GiveUp(id);
        w.show();
        QTest::qWait(600);
        QCOMPARE(fake.MapRequests(id), 2);
        QVERIFY(!x.IsViewable(id));
        fake.Manage(id);
        fake.GiveUp(id);
        QTRY_COMPARE(fake.MapRequests(id), 3);
        QTest::qWait(600);
        QCOMPARE(fake.MapRequests(id), 3);
    }

    // A manager that gives the window up at every map is asked a few times for the show, then left
    // to it: no mapping without end.
    void managerThatGivesUpAtEveryMapIsAskedAFewTimes() {
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        fake.Redirect();
        TForm w(QStringLiteral("Given up at every map"), 400, 300);
        const auto id = quint32(w.winId());
        w.Show();
        int answered = 0;
        QElapsedTimer clock;
        clock.start();
        // Answered for 4 s, 16 times the program's look at a giving up.
        while (clock.elapsed() < 4000) {
            if (const int asked = fake.MapRequests(id); asked > answered) {
                answered = asked;
                fake.Manage(id);
                fake.GiveUp(id);
            }
            QTest::qWait(20);
        }
        QVERIFY2(answered >= 2 && answered <= 4, qPrintable(QString::number(answered)));
        QVERIFY(w.isVisible());
        QTest::qWait(1000);
        QCOMPARE(fake.MapRequests(id), answered);
    }

    // A manager slow to show a window (here 1.5 s after the show) that puts it where it likes: the
    // window is put back at its place once on screen. framed: the manager has put the window,
    // mapped, into a frame of its own that it maps later: the window is not on screen until then.
    void slowManagerShowsTheWindowAtItsPlace_data() {
        QTest::addColumn<bool>("framed");
        QTest::newRow("mapped late") << false;
        QTest::newRow("framed, the frame mapped late") << true;
    }
    void slowManagerShowsTheWindowAtItsPlace() {
        QFETCH(bool, framed);
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        fake.Redirect();
        TForm w(QStringLiteral("Slow manager"), 400, 300);
        w.move(300, 200);
        const auto id = quint32(w.winId());
        w.Show();
        QTRY_COMPARE(fake.MapRequests(id), 1);
        const QPoint place = w.geometry().topLeft();
        if (framed) fake.FrameUnmapped(id, QPoint(0, 0));
        QTest::qWait(1500);
        fake.EndRedirect();
        fake.Manage(id);
        if (framed) {
            fake.Move(id, QPoint(0, 0));
            fake.MapFrame();
        } else {
            fake.Map(id);
            fake.Move(id, QPoint(0, 0));
        }
        QTRY_VERIFY(x.IsViewable(id));
        QTRY_COMPARE(x.Geometry(id).topLeft(), place);
    }

    // Where the window was when it was hidden is asked of the X server: a move that the program
    // has yet to read (the user's drag just before the hide) is kept.
    void hiddenJustAfterAMoveComesBackThere() {
        const XDisplay x(display);
        QVERIFY(x.Ok());
        FakeManager fake(display);
        TForm w(QStringLiteral("Moved"), 400, 300);
        w.move(300, 200);
        w.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto id = quint32(w.winId());
        QTRY_COMPARE(x.Geometry(id).topLeft(), QPoint(300, 200));
        // Past the hold: the window has stood at its place.
        QTest::qWait(1000);
        fake.Move(id, QPoint(500, 350));
        w.hide();
        QTRY_VERIFY(!x.IsViewable(id));
        w.show();
        QTRY_VERIFY(x.IsViewable(id));
        // Past the hold that would put it elsewhere.
        QTest::qWait(1000);
        QVERIFY(ProgramCaughtUp(x, id));
        QCOMPARE(x.Geometry(id).topLeft(), QPoint(500, 350));
        QCOMPARE(w.geometry().topLeft(), QPoint(500, 350));
    }
};

namespace {

// Runs this program once per window manager, each on a display of its own, all at once; prints
// each run's output in turn. Fails when one run fails.
int RunUnderEveryManager(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::vector<std::unique_ptr<SelfRun>> runs;
    for (const TWindowManager manager : kWindowManagers)
        runs.push_back(std::make_unique<SelfRun>(args, QStringLiteral("TARVO_WINDOW_MANAGER"),
                                                 QLatin1String(WindowManagerName(manager))));
    int rc = 0;
    int n = 0;
    for (const auto& run : runs) {
        if (!run->Passed()) rc = 1;
        std::printf("===== under %s =====\n%s", WindowManagerName(kWindowManagers[n++]),
                    run->Output().constData());
    }
    std::fflush(stdout);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray name = qgetenv("TARVO_WINDOW_MANAGER");
    if (name.isEmpty()) return RunUnderEveryManager(argc, argv);
    TWindowManager manager = TWindowManager::None;
    for (const TWindowManager m : kWindowManagers)
        if (name == WindowManagerName(m)) manager = m;
    const QByteArray display = StartXvfb(kScreens);
    bool managed = false;
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        // One fluxbox manages every screen of the display; a second one would fight it.
        managed = StartWindowManager(manager, display,
                                     manager == TWindowManager::Fluxbox ? 1 : int(kScreens.size()));
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        ManagedPlacementTest managedTest;
        UnmanagedPlacementTest unmanagedTest;
        PlacementTest& test = manager == TWindowManager::None ? static_cast<PlacementTest&>(unmanagedTest)
                                                              : static_cast<PlacementTest&>(managedTest);
        test.display = display;
        test.manager = manager;
        test.managed = managed;
        rc = QTest::qExec(&test, argc, argv);
    }
    StopXvfb();
    return rc;
}

#include "ui_placement.moc"
