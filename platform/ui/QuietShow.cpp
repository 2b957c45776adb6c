// The quiet show: a window brought back by the program never takes the keyboard; brought back
// at the user's request it does. Its boxes come back with it, and a window the window manager
// keeps minimised or gives up meanwhile is mapped again.
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "platform/ui/Form.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowHints.h"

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
    // focus. A click on the window, TakeKeyboard, or the window manager's settling (EndHold) ends
    // it. Set on the native window as it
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
    KeepOtherWindowsAbove();
    // Held where it is until the window manager has settled, as after any show; the promise not
    // to take the keyboard ends then (EndHold).
    if (!holdTimer_->isActive()) HoldPlace(OuterOnServer().topLeft());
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

void TForm::KeepOtherWindowsAbove() {
    // The program's other windows in view stay above the one brought back, as windows owned by a
    // main window do: the one the user works in is never covered. Raised in turn, that one last,
    // so that it stays in front of them too.
    QWidget* active = QApplication::activeWindow();
    QList<QWidget*> above;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other == this || !other->isVisible() || other->isMinimized() ||
            (type != Qt::Window && type != Qt::Dialog) ||
            (other->parentWidget() && other->parentWidget()->window() == this))
            continue;
        if (other == active)
            above.append(other);
        else
            above.prepend(other);
    }
    for (QWidget* other : above) other->raise();
}

void TForm::BringBackAsked() {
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
    if (MinimisedByWindowManager(this)) {
        NoteShown(0);
        Remap();
    }
    const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (windowState() & sized) setWindowState(windowState() & ~sized);
    raise();
    BringBackBoxes();
}

bool TForm::Quiet() const {
    const QWindow* window = windowHandle();
    return window && (window->flags() & Qt::WindowDoesNotAcceptFocus);
}

void TForm::EndQuiet() {
    if (!Quiet()) return;
    windowHandle()->removeEventFilter(this);
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

void TForm::TakeKeyboard() {
    EndQuiet();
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

void TForm::NoteShown(const quint16 mark) {
    mappedAt_ = mark;
    stateChangedSinceMap_ = false;
    remapsLeft_ = kMostRemaps;
}

void TForm::Remap() {
    if (remapsLeft_ <= 0) return;
    --remapsLeft_;
    mappedAt_ = MapWindow(this);
    stateChangedSinceMap_ = false;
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
