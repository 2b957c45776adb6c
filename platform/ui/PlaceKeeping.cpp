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

// How long a newly shown window is kept at its place against the window manager's moves, and how
// often its place on the X server is looked at meanwhile.
constexpr int kHoldPlaceMs = 1000;
constexpr int kHoldCheckMs = 50;
// How long the hold waits at most for the window manager to show the window.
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
