#pragma once
// What a top-level window tells an X11 window manager in its ICCCM hints, and what the window
// manager says of it, where Qt offers no call for it.

#include <QByteArray>
#include <QPoint>
#include <optional>

struct xcb_connection_t;

class QWidget;

// The window is taken into the normal state, not minimised, when it is next mapped, whatever state
// it was in when it was withdrawn (hidden).
void MapInNormalState(QWidget* window);
// Sets or clears the window's urgency: the task bar shows that it wants attention.
void SetUrgency(QWidget* window, bool urgent);
// Whether the window manager holds the window minimised (ICCCM's iconic state, asked of the X
// server: Qt may still believe a state that the window left). Elsewhere, whether Qt says so.
bool MinimisedByWindowManager(QWidget* window);
// Where the X server has the window's client area, in the window's own (device independent)
// pixels; empty elsewhere, or when the server cannot tell.
std::optional<QPoint> PlaceOnServer(const QWidget* window);
// A mark of the requests this program has sent the X server so far (their sequence number), for
// telling which window manager changes came after them; 0 elsewhere. Sent without a reply and
// without a flush, just before a map that Qt sends itself, with which it leaves.
quint16 MarkBeforeMap(QWidget* window);
// Whether the native event is a change of the state the window manager gives the window (WM_STATE)
// made after the X server had handled the requests up to the mark: a change made before it, which
// Qt may hand on later, is not.
bool WindowManagerStateChanged(QWidget* window, const QByteArray& eventType, void* message, quint16 since);
// Whether the window manager holds the window neither shown nor minimised: it gave it up (its
// WM_STATE removed or withdrawn) and the window is not on screen.
bool GivenUpByWindowManager(QWidget* window);
// Maps the window (ICCCM: asks the window manager to take it in hand), whatever Qt believes of it.
// Returns the map request's mark (its sequence number); 0 elsewhere.
quint16 MapWindow(QWidget* window);
// Asks the X server to put the window's client area there (in the window's own pixels), whatever
// Qt believes of the window's place.
void MoveOnServer(QWidget* window, QPoint client);
// Whether the X server shows the window (it and its frame mapped); elsewhere, whether Qt says so.
bool ViewableOnServer(QWidget* window);

// A look at the window on the X server: whether it is on screen, where its client area is, and
// whether a mouse button is held (the user dragging). Asked now and read once the answers have
// come, so that a slow X link never holds up the window; at most one look is under way.
class TServerLook {
public:
    TServerLook() = default;
    ~TServerLook();
    TServerLook(const TServerLook&) = delete;
    TServerLook& operator=(const TServerLook&) = delete;

    // Asks the server, where no look is under way; false elsewhere than on X11.
    bool Ask(QWidget* window);
    // Whether the look asked for has been answered (without waiting); its answers then.
    bool Answered();
    bool viewable = false;
    std::optional<QPoint> place;
    bool buttonHeld = false;
    // Leaves the look under way unread.
    void Forget();

private:
    xcb_connection_t* c_ = nullptr;
    qreal ratio_ = 1;
    unsigned int attributes_ = 0, at_ = 0, pointer_ = 0;  // the requests under way; 0: none
};
