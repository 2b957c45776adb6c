#include "platform/ui/Form.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFrame.h"
#include "platform/ui/WindowHints.h"

namespace {

// The first window made, the program's main window: a window without a place of its own opens
// over it.
TForm* gMainForm = nullptr;
// How long a newly shown window is kept at its place against the window manager's moves, and how
// often its place on the X server is looked at meanwhile.
constexpr int kHoldPlaceMs = 1000;
constexpr int kHoldCheckMs = 50;
// How long the hold waits at most for the window manager to show the window.
constexpr int kHoldLimitMs = 10000;
// How long after the window manager changed a shown window's state it is looked at for having been
// given up.
constexpr int kGivenUpCheckMs = 250;
// The frame the window manager last drew or announced for a window: until it answers for another
// window, that one's frame is likely the same (the windows share their decorations).
QMargins gLastFrame;

}  // namespace

TForm::TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QMainWindow(parent),
      // Made without a parent: a child's arrival is an event, which this window must not see
      // before its members are made. setCentralWidget gives it its place.
      scroll_(new QScrollArea),
      client_(new QWidget),
      designClient_(clientWidth, clientHeight),
      holdTimer_(new QTimer(this)) {
    setWindowTitle(caption);
    // At the design size the scroll area shows nothing of its own: no frame, no scroll bars, no
    // place in the keyboard's Tab order. The client area follows the window's size but never gets
    // smaller than its design size.
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    client_->setMinimumSize(designClient_);
    scroll_->setWidget(client_);
    client_->resize(designClient_);
    setCentralWidget(scroll_);
    resize(clientWidth, clientHeight);
    holdTimer_->setInterval(kHoldCheckMs);
    connect(holdTimer_, &QTimer::timeout, this, &TForm::KeepHeldPlace);
    if (!gMainForm) {
        gMainForm = this;
        // Its answer comes while the other windows are made, before the main window's first show.
        ProbeFrame();
    }
}

TForm::~TForm() {
    if (gMainForm == this) gMainForm = nullptr;
}

void TForm::AddMenu(TMenuItem* item) {
    QMenuBar* bar = menuBar();
    // The menu bar sits above the client area: the window grows by its height once, so the
    // client area keeps its size.
    const bool first = bar->actions().isEmpty();
    bar->addAction(item->Action());
    if (first) resize(width(), height() + bar->sizeHint().height());
    if (!item->parent()) item->setParent(this);
}

void TForm::Show() {
    show();
    raise();
    TakeKeyboard();
}

void TForm::BringBack() {
    if (!windowHandle()) create();
    QWindow* window = windowHandle();
    // The window's own promise not to take the keyboard, the ICCCM input hint: a window manager
    // that ignores the user time below (or gives the keyboard on a raise) still cannot give it the
    // focus. A click on the window, or TakeKeyboard, ends it. Set on the native window as it
    // stands: a window made anew would lose every window's link to it (a box's transient-for).
    if (!(window->flags() & Qt::WindowDoesNotAcceptFocus)) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->installEventFilter(this);
    }
    // Shown without a claim to the keyboard: on X11 with a user time of 0, which tells the window
    // manager not to give it the focus. Qt reads the wish from the native window's property when it
    // maps a hidden window.
    const QVariant quiet = window->property("_q_showWithoutActivating");
    window->setProperty("_q_showWithoutActivating", true);
    ShowNormal();
    window->setProperty("_q_showWithoutActivating", quiet);
    // Where the window manager does not raise it (or the user looks elsewhere), the task bar shows
    // that it wants attention, until it is activated: the urgency hint, which stays with the window
    // while it is hidden (a window manager drops its other states then, and Qt, believing its
    // _NET_WM_STATE_DEMANDS_ATTENTION still set, does not ask again), and Qt's own.
    if (!isActiveWindow()) {
        urgent_ = true;
        SetUrgency(this, true);
        QApplication::alert(this);
        AskForAttention(this);
    }
}

void TForm::Restore() {
    ShowNormal();
    TakeKeyboard();
}

void TForm::ShowNormal() {
    // A window hidden while minimised (to the tray) is mapped by show(), in the normal state: left
    // minimised, a window manager would keep it so. A window still minimised on the screen is
    // mapped again as its minimised state ends, at its place: Qt does not map it where the window
    // manager minimised it on the user's request.
    if (!isVisible()) MapInNormalState(this);
    show();
    if (MinimisedByWindowManager(this)) Remap();
    const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (windowState() & sized) setWindowState(windowState() & ~sized);
    raise();
    BringBackBoxes();
}

void TForm::TakeKeyboard() {
    if (QWindow* window = windowHandle(); window && (window->flags() & Qt::WindowDoesNotAcceptFocus)) {
        window->removeEventFilter(this);
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
    if (urgent_) {
        urgent_ = false;
        SetUrgency(this, false);
    }
    activateWindow();
}

void TForm::BringBackBoxes() {
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box == this || !box->isVisible() || !box->parentWidget() || box->parentWidget()->window() != this)
            continue;
        if (box->isMinimized()) box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
        box->raise();
    }
}

void TForm::SetWidth(int outerWidth) {
    const QMargins frame = Frame();
    const int width = std::max(0, outerWidth - frame.left() - frame.right());
    client_->setMinimumWidth(std::max(designClient_.width(), width));
    // The height without the room that a fit gave a horizontal scroll bar.
    const QSize wanted(width, UnfittedSize().height());
    if (isVisible())
        FitIntoScreen(wanted, true);
    else
        resize(wanted);
}

void TForm::DockAtBottom(QWidget* bar) {
    const int height = bar->height();
    // The bar lies in a strip below the scroll area, as wide as the window, and is moved sideways
    // in it as the client area scrolls.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    takeCentralWidget();
    layout->addWidget(scroll_, 1);
    // The strip clips the bar to the scrolled area's width.
    auto* strip = new QWidget;
    strip->setFixedHeight(height);
    layout->addWidget(strip);
    bar->setParent(strip);
    bar->show();
    bar_ = bar;
    setCentralWidget(column);

    designClient_.setHeight(designClient_.height() - height);
    client_->setMinimumHeight(designClient_.height());
    client_->resize(client_->width(), designClient_.height());
    client_->installEventFilter(this);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceBottomBar(); });
    PlaceBottomBar();
}

void TForm::PlaceBottomBar() {
    bar_->setGeometry(-scroll_->horizontalScrollBar()->value(), 0, client_->width(), bar_->height());
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && bar_) PlaceBottomBar();
    // A click on a window brought back without the keyboard: the user wants it.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) TakeKeyboard();
    return QMainWindow::eventFilter(watched, event);
}

void TForm::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    if (showing) {
        GiveControlsTheWindowFont();
        // The fit needs the frame: the window manager's title bar and borders count. Until it
        // answers (it may answer late, or never), another window's frame stands in for it.
        if (!frameKnown()) {
            const TFrameRequest asked = RequestFrame(this);
            if (asked.managed && gLastFrame.isNull()) gLastFrame = FrameProbed(this).value_or(QMargins());
            shownFrame_ = asked.frame ? *asked.frame : asked.managed ? gLastFrame : QMargins();
        }
    }
    if (!visible && isVisible()) {
        fitOnceFramed_ = false;
        holdPlace_ = QDeadlineTimer();
        holdTimer_->stop();
        hiddenAt_ = QRect(OuterOnServer().topLeft(), size());
    }
    QMainWindow::setVisible(visible);
    if (showing) NoteMapped();
}

void TForm::GiveControlsTheWindowFont() {
    // While a style sheet is in force (the styles, or -stylesheet), Qt no longer hands a window's
    // font down to the controls made under it: they take the application's font, and their texts
    // outgrow their design places. A font given to a control itself is kept under a style sheet,
    // so each control without one of its own gets its parent's, before the controls are polished
    // and sized for showing. A window without a font of its own follows the application's.
    if (!testAttribute(Qt::WA_SetFont)) return;
    const auto give = [](const auto& self, QWidget* parent) -> void {
        for (QObject* child : parent->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (!control || control->isWindow()) continue;
            if (!control->testAttribute(Qt::WA_SetFont)) control->setFont(parent->font());
            self(self, control);
        }
    };
    give(give, this);
}

void TForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window system's own showing (after a minimise) keeps the place the window had.
    if (event->spontaneous()) return;
    if (!shownOnce_) {
        FitFirstShow();
        shownOnce_ = true;
    } else {
        // Shown again, the window keeps the place it had when hidden, partly off the screen too, as
        // the user left it; it is fitted only when its size changed while hidden or none of it
        // would be in view.
        const QRect hidden = hiddenAt_.value_or(QRect(Outer().topLeft(), size()));
        const QPoint was = hidden.topLeft();
        const QScreen* screen = this->screen();
        const QRect outer(was, size().grownBy(Frame()));
        if (size() == hidden.size() && (!screen || screen->availableGeometry().intersects(outer)))
            fittedPlace_ = was;
        else
            FitIntoScreen({TPlace::At, QRect(was, QSize())});
    }
    // Until the frame is known (the window manager's answer or Qt's own), the fit is a guess: fitted
    // again then.
    fitOnceFramed_ = !frameKnown();
    if (fittedPlace_) HoldPlace(*fittedPlace_);
}

void TForm::FitFirstShow() {
    // A window moved before its first show has a place of its own (the design's).
    if (testAttribute(Qt::WA_Moved)) return FitIntoScreen();
    TForm* main = gMainForm;
    if (main && main != this && main->isVisible() && !main->isMinimized() && main->screen() == screen())
        return FitIntoScreen({TPlace::CentredOver, main->OuterOnServer()});
    FitIntoScreen({TPlace::ByManager, {}});
}

void TForm::FitFramed() {
    gLastFrame = Frame();
    // At the place the fit chose, now with the frame.
    if (fittedPlace_)
        FitIntoScreen({TPlace::At, QRect(*fittedPlace_, QSize())});
    else
        FitIntoScreen();
}

void TForm::Place(const QRect& client) {
    placing_ = true;
    setGeometry(client);
    placing_ = false;
}

void TForm::HoldPlace(const QPoint outerAt) {
    fittedPlace_ = outerAt;
    if (Outer().topLeft() != outerAt) Place(QRect(ClientAt(outerAt), size()));
    // A window manager may put a window it maps where it likes, whatever place the window asks
    // for, without telling Qt (xfwm4 does; metacity puts one shown again a title bar higher): for a
    // moment, until the user could have moved it, it is put back. Asked of the X server, as Qt may
    // not know.
    holdPlace_ = QDeadlineTimer(kHoldPlaceMs);
    holdLimit_ = QDeadlineTimer(kHoldLimitMs);
    remapAt_ = QDeadlineTimer(kGivenUpCheckMs);
    seenShown_ = false;
    holdTimer_->start();
}

void TForm::KeepHeldPlace() {
    if (holdPlace_.hasExpired() || !fittedPlace_ || !isVisible()) return holdTimer_->stop();
    // The second counts from when the window manager shows the window: a busy one may take longer
    // to map it. Not for ever: a window it keeps minimised is left there.
    if (!ViewableOnServer(this)) {
        if (holdLimit_.hasExpired()) return;
        holdPlace_ = QDeadlineTimer(kHoldPlaceMs);
        // A window shown while the manager was still withdrawing it from its minimised state may be
        // left minimised or given up as the manager finishes: asked for again, now and then, until
        // it has been on screen (then the user may have minimised it).
        if (!seenShown_ && !isMinimized() && remapAt_.hasExpired() &&
            (MinimisedByWindowManager(this) || (stateChangedSinceMap_ && GivenUpByWindowManager(this)))) {
            Remap();
            remapAt_ = QDeadlineTimer(kGivenUpCheckMs);
        }
        return;
    }
    seenShown_ = true;
    const QPoint client = ClientAt(*fittedPlace_);
    const std::optional<QPoint> onServer = PlaceOnServer(this);
    if (onServer && *onServer != client) MoveOnServer(this, client);
}

void TForm::Remap() {
    MapWindow(this);
    NoteMapped();
}

void TForm::NoteMapped() {
    mappedAt_ = RequestMark(this);
    stateChangedSinceMap_ = false;
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && urgent_) {
        urgent_ = false;
        SetUrgency(this, false);
    }
    const bool result = QMainWindow::event(event);
    if (fitOnceFramed_ && frameKnown()) {
        fitOnceFramed_ = false;
        FitFramed();
    } else if (event->type() == QEvent::Move && !event->spontaneous() && !placing_) {
        // Moved by the program itself: that is its place now.
        holdPlace_ = QDeadlineTimer();
    }
    return result;
}

bool TForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // A window shown again before the window manager had done withdrawing it may be given up by
    // the manager as it finishes: it is mapped again, as the shown window it is. Only for a change
    // the manager made after the map: one from before (the withdrawal's end, which Qt may hand on
    // late) says nothing of the new show, and a second map while a busy manager has yet to take the
    // window in hand confuses it (fluxbox then loses the window). Looked at a moment later, too.
    if (isVisible() && WindowManagerStateChanged(this, eventType, message, mappedAt_)) {
        stateChangedSinceMap_ = true;
        QTimer::singleShot(kGivenUpCheckMs, this, [this] {
            if (isVisible() && stateChangedSinceMap_ && GivenUpByWindowManager(this)) Remap();
        });
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}

QMargins TForm::QtFrame() const {
    // The native window's: the widget's own frame geometry is not brought up to date when the
    // window manager frames a window without moving it.
    const QWindow* window = windowHandle();
    return window && testAttribute(Qt::WA_WState_Created) ? window->frameMargins() : QMargins();
}

bool TForm::frameKnown() const { return !QtFrame().isNull(); }

QMargins TForm::Frame() const {
    // Until Qt knows the frame (before the first show), it is the one the window manager told.
    const QMargins known = QtFrame();
    const QMargins frame = known.isNull() ? shownFrame_ : known;
    // A frame that leaves the window no room on the screen is no frame a window manager draws.
    const QScreen* screen = this->screen();
    if (!screen) return frame;
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    return room.width() > 0 && room.height() > 0 ? frame : QMargins();
}

QRect TForm::Outer() const {
    // Before the first fit the position is the frame's, as placed; after it the client area's.
    if (!shownOnce_) return QRect(pos(), size());
    return geometry().marginsAdded(Frame());
}

QRect TForm::OuterOnServer() const {
    const std::optional<QPoint> client = PlaceOnServer(this);
    if (!client || !testAttribute(Qt::WA_WState_Created)) return Outer();
    return QRect(*client, size()).marginsAdded(Frame());
}

QPoint TForm::ClientAt(const QPoint outerAt) const {
    const QMargins frame = Frame();
    return outerAt + QPoint(frame.left(), frame.top());
}

QSize TForm::UnfittedSize() const { return size() == fitted_ ? unfitted_ : size(); }

void TForm::FitIntoScreen(const TPlace place) { FitIntoScreen(UnfittedSize(), false, place); }

void TForm::FitIntoScreen(const QSize wanted, bool keepHeight, const TPlace place) {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect inner = geometry();
    const QMargins frame = Frame();
    // No larger than the area; the client area scrolls instead, and the window takes the room of
    // its scroll bar where the area has it, so that it scrolls only one way where it can. The room
    // is reckoned from the size the window had before it was last fitted, so that it is given back
    // where it is no longer needed.
    const QSize most = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const int scrollBar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    QSize size = wanted;
    if (size.height() > most.height()) size.rwidth() += scrollBar;
    if (size.width() > most.width() && !keepHeight) size.rheight() += scrollBar;
    size = size.boundedTo(most);
    unfitted_ = wanted;
    fitted_ = size;
    if (place.kind == TPlace::ByManager) {
        // The window manager places it once shown; it is moved into the area then, once framed.
        if (size != inner.size()) resize(size);
        fittedPlace_.reset();
        return;
    }
    const QSize outerSize = size.grownBy(frame);
    QPoint outerAt = Outer().topLeft();
    if (place.kind == TPlace::At) outerAt = place.rect.topLeft();
    if (place.kind == TPlace::CentredOver)
        outerAt = place.rect.center() - QPoint(outerSize.width() / 2, outerSize.height() / 2);
    const auto fit = [](int at, int low, int room) { return std::max(low, std::min(at, low + room)); };
    const QPoint at(fit(outerAt.x(), area.left(), area.width() - outerSize.width()),
                    fit(outerAt.y(), area.top(), area.height() - outerSize.height()));
    // The client area's own place: Qt would take a position as the frame's only once it knows it.
    const QRect placed(ClientAt(at), size);
    if (placed != inner) Place(placed);
    fittedPlace_ = at;
}
