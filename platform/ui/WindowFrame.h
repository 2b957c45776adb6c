#pragma once
// What an X11 window manager tells about a top-level window's frame before the window is shown.

#include <QMargins>
#include <optional>

class QWidget;

struct TFrameRequest {
    bool managed = false;           // a window manager runs on the window's screen
    std::optional<QMargins> frame;  // the frame it has already announced for the window
};

// Asks the window manager for the frame it will draw around the window, in the window's own
// (device independent) pixels: Qt learns it only once the window is on screen. When the display's
// window manager offers it (_NET_REQUEST_FRAME_EXTENTS), creates the window's native window if
// need be and sends the request, without waiting: a window manager may answer late or never (Qt
// reads the answer, the window's _NET_FRAME_EXTENTS, into its own frame). Not managed on other
// platforms.
TFrameRequest RequestFrame(QWidget* window);
// Asks the window manager, early, for the frame of a window of the display's usual kind, through a
// window of its own that is never shown; FrameProbed gives the answer once it has come (empty
// until then, or without such a window manager). For the first window's first show, which would
// otherwise have no frame to go by.
void ProbeFrame();
std::optional<QMargins> FrameProbed(QWidget* window);
