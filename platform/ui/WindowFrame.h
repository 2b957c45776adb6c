#pragma once
// What an X11 window manager tells about a top-level window's frame before the window is shown.

#include <QMargins>

class QWidget;

// The frame that the window manager draws around the window, in the window's own (device
// independent) pixels, asked before the window is shown: Qt learns it only once the window is on
// screen. When the display's window manager offers it (_NET_REQUEST_FRAME_EXTENTS), creates the
// window's native window if need be, asks, and waits briefly for the answer. Null margins on other
// platforms, without such a window manager or without an answer.
QMargins FrameBeforeShowing(QWidget* window);
