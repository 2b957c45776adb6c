#include "platform/ui/WindowHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// WM_HINTS: nine 32-bit fields, the first the flags that say which of the others are set.
enum : quint32 { kFlags = 0, kInitialState = 2, kFieldCount = 9 };
constexpr quint32 kStateHint = 1 << 1;
constexpr quint32 kUrgencyHint = 1 << 8;
constexpr quint32 kNormalState = 1;

// Changes the window's WM_HINTS as it stands on the server. Through Qt's own connection, so that the
// change is made before whatever Qt asks of the window next (a map).
template <class Change>
void ChangeHints(QWidget* window, Change change) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->windowHandle()) return;
    xcb_connection_t* c = x11->connection();
    const auto w = xcb_window_t(window->winId());
    std::array<quint32, kFieldCount> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFieldCount), nullptr);
    if (reply) {
        if (reply->format == 32)
            std::memcpy(hints.data(), xcb_get_property_value(reply),
                        std::min<std::size_t>(std::size_t(xcb_get_property_value_length(reply)), sizeof hints));
        std::free(reply);
    }
    change(hints);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kFieldCount,
                        hints.data());
}

}  // namespace

void MapInNormalState(QWidget* window) {
    ChangeHints(window, [](std::array<quint32, kFieldCount>& hints) {
        hints[kFlags] |= kStateHint;
        hints[kInitialState] = kNormalState;
    });
}

void SetUrgency(QWidget* window, bool urgent) {
    ChangeHints(window, [urgent](std::array<quint32, kFieldCount>& hints) {
        if (urgent)
            hints[kFlags] |= kUrgencyHint;
        else
            hints[kFlags] &= ~kUrgencyHint;
    });
}
