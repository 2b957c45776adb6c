#pragma once
// What a person at an X display does and sees, asked of the X server itself rather than of Qt:
// which window holds the keyboard, which windows lie in front, and key presses that the server
// hands to the window holding the keyboard (as a real keyboard's would be), and a window manager's
// request to close a window.
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

struct xcb_connection_t;

class XDisplay {
public:
    // A connection of its own to the display (":N", or ":N.S" for screen S).
    explicit XDisplay(const QByteArray& display);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ok() const { return connection_ != nullptr; }
    // The window that holds the keyboard; 0 when none does.
    quint32 FocusWindow() const;
    // The top-level windows of the screen, back to front.
    QList<quint32> Stacking() const;
    // Presses and releases the key of each character (lower-case letters, digits, blanks) in turn, each
    // delivered by the server to the window that holds the keyboard at that moment. False when a
    // character has no key or no window holds the keyboard.
    bool Type(const QString& text) const;
    // Moves the pointer to (x, y) of the screen and clicks the left button, as the mouse itself
    // would: the server hands the click to whatever lies there, the window manager included. False
    // when the server does not offer the test extension (XTEST).
    bool Click(int x, int y) const;
    // The shown top-level window of process `pid` (Qt marks its windows with _NET_WM_PID); 0 when
    // it shows none.
    quint32 ShownWindowOf(qint64 pid) const;
    // Asks the window manager to minimise the window, as its minimise button does (ICCCM's
    // WM_CHANGE_STATE to the iconic state). True once the server has handed the request on.
    bool Minimise(quint32 window) const;
    // Asks the window manager to move the window's frame to `at` of the screen, as a pager does for
    // the user (_NET_MOVERESIZE_WINDOW, from a pager). True once the server has handed it on.
    bool MoveFrame(quint32 window, QPoint at) const;
    // Asks the window manager to give the window the keyboard, as a task bar or pager does when the
    // user picks the window (_NET_ACTIVE_WINDOW, from a pager). True once the server has handed it
    // on.
    bool Activate(quint32 window) const;
    // Asks the window to close, as a window manager does when its close button is clicked (the
    // WM_DELETE_WINDOW message). True once the server has handed the message on.
    bool Close(quint32 window) const;

    // Whether a window manager that follows the desktop rules (EWMH) runs on the screen.
    bool WindowManagerRunning() const;
    // Whether the window manager takes new windows in hand: a window of this connection, shown,
    // gets its WM_STATE within the time. A manager that has just announced itself may still be
    // busy taking over the windows of the one before it (xfwm4 then lets a window shown meanwhile
    // stay unmapped).
    bool ManagesNewWindows(int timeoutMs) const;
    // Removes what an ended window manager left on the screen's root window (what it offered, its
    // check window, the active window), as on a screen that no manager ever ran on.
    void ForgetWindowManager() const;
    // The window's place on the screen, and that of its frame: the window manager's window that
    // holds it (the window itself when it has no frame). Empty when there is no such window.
    QRect Geometry(quint32 window) const;
    QRect FrameGeometry(quint32 window) const;
    // The top-level window that holds the window: its frame, or itself when it has none.
    quint32 Frame(quint32 window) const;
    // Whether the window is on screen (mapped, and its frame too).
    bool IsViewable(quint32 window) const;
    // Whether the window is minimised (ICCCM's iconic state).
    bool IsIconic(quint32 window) const;
    // What the server has of the window, for a failure's message: whether it and its frame are
    // mapped, and its WM_STATE.
    QString Describe(quint32 window) const;
    // Whether the window lets the window manager give it the keyboard (the input field of its
    // WM_HINTS; true where the window sets none, as ICCCM reads it).
    bool TakesKeyboard(quint32 window) const;
    // The state the window asks the window manager to show it in when it maps it (the initial state
    // of its WM_HINTS: 1 normal, 3 minimised); -1 where it asks for none.
    int InitialState(quint32 window) const;
    // Whether the window asks for attention: the urgency of its WM_HINTS or
    // _NET_WM_STATE_DEMANDS_ATTENTION.
    bool DemandsAttention(quint32 window) const;
    // The user time that the window gave the window manager (_NET_WM_USER_TIME, on the window that
    // its _NET_WM_USER_TIME_WINDOW names where it names one); -1 where it gave none.
    qint64 UserTime(quint32 window) const;
    // The window that it is transient for (WM_TRANSIENT_FOR); 0 when none.
    quint32 TransientFor(quint32 window) const;
    // Sets a property of the test's own on the window, which the window's program is told of after
    // every event the server sent it before. Returns the property's atom, 0 when it could not.
    quint32 Mark(quint32 window) const;
    // Shows a dock along the screen's top edge, `height` pixels high, that reserves that strip
    // (_NET_WM_STRUT_PARTIAL), as a desktop's panel does; it stays until the connection ends.
    // Returns the window, 0 when it could not be made.
    quint32 ShowTopDock(int height) const;

private:
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    int width_ = 0;
};

// Waits until this program has handled every event that the server sent it about its window so far
// (Qt learns what the window manager did from events, in the order sent); false when it has not
// within the time.
bool ProgramCaughtUp(const XDisplay& x, quint32 window, int timeoutMs = 5000);
