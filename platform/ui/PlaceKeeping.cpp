// The place keeping: the fit into the screen's usable area, the frame it goes by, and the hold
// that keeps a newly shown window at its place against the window manager for a moment.
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "platform/ui/Form.h"
#include "platform/ui/WindowFrame.h"
#include "platform/ui/WindowHints.h"

namespace {

// How often a newly shown window's place on the X server is looked at while it is held; how long
// it must have stood still on screen for the window manager to have settled, at its place or
// elsewhere (the manager refuses the move); and how long the hold lasts at most, against a manager
// that never settles or never shows the window.
constexpr int kHoldCheckMs = 50;
constexpr int kSettledMs = 200;
constexpr int kRefusedMs = 1000;
// A busy manager may still move a window it has shown for a while after (xfwm4 on a loaded
// machine): the hold lasts this long on screen at least, unless the user drags the window.
constexpr int kLeastHoldMs = 1000;
constexpr int kHoldLimitMs = 10000;
// The frame the window manager last drew or announced for a window: until it answers for another
// window, that one's frame is likely the same (the windows share their decorations).
QMargins gStandInFrame;

}  // namespace

void TForm::StartPlaceKeeping() {
    holdTimer_->setInterval(kHoldCheckMs);
    connect(holdTimer_, &QTimer::timeout, this, &TForm::KeepHeldPlace);
}

void TForm::GuessFrame() {
    const TFrameRequest asked = RequestFrame(this);
    if (asked.managed && gStandInFrame.isNull()) gStandInFrame = FrameProbed(this).value_or(QMargins());
    guessedFrame_ = asked.frame ? *asked.frame : asked.managed ? gStandInFrame : QMargins();
}

void TForm::FitFirstShow() {
    // A window moved before its first show has a place of its own (the design's).
    if (testAttribute(Qt::WA_Moved)) return FitIntoScreen();
    TForm* main = mainForm_;
    if (main && main != this && main->isVisible() && !main->isMinimized() && main->screen() == screen())
        return FitIntoScreen({TFitPlace::CentredOver, main->OuterOnServer()});
    FitIntoScreen({TFitPlace::ByManager, {}});
}

void TForm::FitFramed() {
    gStandInFrame = Frame();
    // At the place the fit chose, now with the frame.
    if (fittedPlace_)
        FitIntoScreen({TFitPlace::At, QRect(*fittedPlace_, QSize())});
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
    // for, without telling Qt (xfwm4 does; metacity puts one shown again a title bar higher): until
    // it has settled, the window is put back. Asked of the X server, as Qt may not know.
    holdLimit_ = QDeadlineTimer(kHoldLimitMs);
    remapAt_ = QDeadlineTimer(kGivenUpCheckMs);
    lastSeen_.reset();
    seenShown_ = false;
    holdTimer_->start();
}

bool TForm::HoldsPlace() const { return holdTimer_->isActive(); }

void TForm::EndHold() {
    holdTimer_->stop();
    look_.Forget();
    // The window manager has done with the show: what it would do with a window that takes the
    // keyboard (give it the keyboard on the map or the raise), it has not done. From now on the
    // window takes the keyboard when the user picks it, however the user does.
    EndQuiet();
}

void TForm::KeepHeldPlace() {
    // Not for ever: a window the manager keeps minimised, or moves without end, is left to it.
    if (holdLimit_.hasExpired() || !fittedPlace_ || !isVisible()) return EndHold();
    // The last look is read once it has been answered; the next is asked then.
    if (!look_.Answered()) {
        if (!look_.Ask(this)) EndHold();
        return;
    }
    const bool viewable = look_.viewable;
    const std::optional<QPoint> onServer = look_.place;
    const bool dragged = look_.buttonHeld;
    look_.Ask(this);
    if (!viewable) {
        // A window shown while the manager was still withdrawing it from its minimised state may be
        // left minimised or given up as the manager finishes: asked for again, now and then, until
        // it has been on screen (then the user may have minimised it).
        if (!seenShown_ && !isMinimized() && remapAt_.hasExpired() &&
            (MinimisedByWindowManager(this) || (stateChangedSinceMap_ && GivenUpByWindowManager(this)))) {
            Remap();
            remapAt_ = QDeadlineTimer(kGivenUpCheckMs);
        }
        lastSeen_.reset();
        return;
    }
    if (!seenShown_) {
        shownFor_ = QDeadlineTimer(kLeastHoldMs);
        // A busy window manager may put the window brought back on top after the program raised
        // its other windows (it maps it only now): raised again once it is on screen.
        if (Quiet()) KeepOtherWindowsAbove();
    }
    seenShown_ = true;
    // The user's hand wins: a window moved while a mouse button is held is being dragged.
    if (dragged) return EndHold();
    // Settled: the window has stood still for a moment at its place, or for longer where a
    // manager that refuses the move keeps it.
    const QPoint client = ClientAt(*fittedPlace_);
    const bool atPlace = !onServer || *onServer == client;
    if (onServer != lastSeen_) settled_ = QDeadlineTimer(atPlace ? kSettledMs : kRefusedMs);
    lastSeen_ = onServer;
    if (settled_.hasExpired() && shownFor_.hasExpired()) return EndHold();
    if (!atPlace) MoveOnServer(this, client);
}

bool TForm::Framed() const {
    // The native window's: the widget's own frame geometry is not brought up to date when the
    // window manager frames a window without moving it.
    const QWindow* window = windowHandle();
    return window && testAttribute(Qt::WA_WState_Created) && !window->frameMargins().isNull();
}

QMargins TForm::Frame() const {
    const QMargins frame = Framed() ? windowHandle()->frameMargins() : guessedFrame_;
    const QScreen* screen = this->screen();
    return screen ? FrameThatCounts(frame, screen->availableGeometry().size()) : frame;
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

void TForm::FitIntoScreen(const TFitPlace place) { FitIntoScreen(UnfittedSize(), false, place); }

void TForm::FitIntoScreen(const QSize wanted, bool keepHeight, const TFitPlace place) {
    const QScreen* screen = this->screen();
    if (!screen) return;
    // The room for a scroll bar is reckoned from the size the window had before it was last
    // fitted, so that it is given back where it is no longer needed.
    TFitAsk ask{wanted,
                keepHeight,
                Frame(),
                screen->availableGeometry(),
                scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_),
                place};
    if (place.kind == TFitPlace::Here) ask.place.rect = QRect(Outer().topLeft(), QSize());
    const TFit fit = FitIntoArea(ask);
    unfitted_ = wanted;
    fitted_ = fit.size;
    fittedPlace_ = fit.outerAt;
    if (!fit.outerAt) {
        // The window manager places it once shown; it is moved into the area then, once framed.
        if (fit.size != size()) resize(fit.size);
        return;
    }
    // The client area's own place: Qt would take a position as the frame's only once it knows it.
    const QRect placed(ClientAt(*fit.outerAt), fit.size);
    if (placed != geometry()) Place(placed);
}
