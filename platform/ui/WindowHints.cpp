#include "platform/ui/WindowHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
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
xcb_connection_t* Connection(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && window->windowHandle() ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

template <class Change>
void ChangeHints(QWidget* window, Change change) {
    xcb_connection_t* c = Connection(window);
    if (!c) return;
    const auto w = xcb_window_t(window->winId());
    std::array<quint32, kFieldCount> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFieldCount), nullptr);
    if (reply) {
        if (reply->format == 32)
            std::memcpy(
                hints.data(), xcb_get_property_value(reply),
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

void ShowFromMinimised(QWidget* window) {
    if (MinimisedByWindowManager(window)) MapWindow(window);
}

void MapWindow(QWidget* window) {
    if (xcb_connection_t* c = Connection(window)) xcb_map_window(c, xcb_window_t(window->winId()));
}

std::optional<QPoint> PlaceOnServer(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return std::nullopt;
    const auto w = xcb_window_t(window->winId());
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t root = tree->root;
    std::free(tree);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (!at) return std::nullopt;
    const qreal ratio = window->devicePixelRatioF();
    const QPoint place(int(std::lround(at->dst_x / ratio)), int(std::lround(at->dst_y / ratio)));
    std::free(at);
    return place;
}

bool ViewableOnServer(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return window->isVisible();
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window->winId())), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

void MoveOnServer(QWidget* window, const QPoint client) {
    xcb_connection_t* c = Connection(window);
    if (!c) return;
    const qreal ratio = window->devicePixelRatioF();
    const quint32 at[] = {quint32(qint32(std::lround(client.x() * ratio))),
                          quint32(qint32(std::lround(client.y() * ratio)))};
    xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
}

bool WithdrawnByWindowManager(QWidget* window, const QByteArray& eventType, void* message) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    xcb_connection_t* c = Connection(window);
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (!c || change->window != xcb_window_t(window->winId())) return false;
    static const xcb_atom_t state = Atom(c, "WM_STATE");
    if (change->atom != state) return false;
    if (change->state == XCB_PROPERTY_DELETE) return true;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, change->window, state, state, 0, 1), nullptr);
    constexpr quint32 kWithdrawnState = 0;
    const bool withdrawn = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
                           *static_cast<const quint32*>(xcb_get_property_value(reply)) == kWithdrawnState;
    std::free(reply);
    return withdrawn;
}

void SetUrgency(QWidget* window, bool urgent) {
    ChangeHints(window, [urgent](std::array<quint32, kFieldCount>& hints) {
        if (urgent)
            hints[kFlags] |= kUrgencyHint;
        else
            hints[kFlags] &= ~kUrgencyHint;
    });
}

bool MinimisedByWindowManager(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return window->isMinimized();
    const xcb_atom_t state = Atom(c, "WM_STATE");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), state, state, 0, 1), nullptr);
    constexpr quint32 kIconicState = 3;
    const bool iconic = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
                        *static_cast<const quint32*>(xcb_get_property_value(reply)) == kIconicState;
    std::free(reply);
    return iconic;
}
