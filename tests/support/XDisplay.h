#pragma once
// What a person at an X display does and sees, asked of the X server itself rather than of Qt:
// which window holds the keyboard, which windows lie in front, and key presses that the server
// hands to the window holding the keyboard (as a real keyboard's would be), and a window manager's
// request to close a window.
#include <QByteArray>
#include <QList>
#include <QString>

struct xcb_connection_t;

class XDisplay {
public:
    // A connection of its own to the display (":N").
    explicit XDisplay(const QByteArray& display);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ok() const { return connection_ != nullptr; }
    // The window that holds the keyboard; 0 when none does.
    quint32 FocusWindow() const;
    // The top-level windows of screen 0, back to front.
    QList<quint32> Stacking() const;
    // Presses and releases the key of each character (lower-case letters and digits) in turn, each
    // delivered by the server to the window that holds the keyboard at that moment. False when a
    // character has no key or no window holds the keyboard.
    bool Type(const QString& text) const;
    // The shown top-level window of process `pid` (Qt marks its windows with _NET_WM_PID); 0 when
    // it shows none.
    quint32 ShownWindowOf(qint64 pid) const;
    // Asks the window to close, as a window manager does when its close button is clicked (the
    // WM_DELETE_WINDOW message). True once the server has handed the message on.
    bool Close(quint32 window) const;

private:
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
};
