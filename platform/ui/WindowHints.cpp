#include "platform/ui/WindowHints.h"

#include <xcb/xcbext.h>

#include <QHash>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/ui/Xcb.h"

namespace {

// WM_HINTS: nine 32-bit fields, the first the flags that say which of the others are set.
enum : quint32 { kFlags = 0, kInitialState = 2, kFieldCount = 9 };
constexpr quint32 kStateHint = 1 << 1;
constexpr quint32 kUrgencyHint = 1 << 8;
// ICCCM's window states, in WM_HINTS' initial state and in WM_STATE.
enum : quint32 { kWithdrawnState = 0, kNormalState = 1, kIconicState = 3 };

// The connection, where the window has a native window on X11.
xcb_connection_t* Connection(const QWidget* window) {
    return window->windowHandle() ? XcbConnection() : nullptr;
}

xcb_atom_t WmStateAtom(xcb_connection_t* c) {
    static const xcb_atom_t atom = InternAtom(c, "WM_STATE");
    return atom;
}

// The state the window manager gives the window (WM_STATE); empty where it gives none.
std::optional<quint32> WmState(xcb_connection_t* c, xcb_window_t w) {
    return FirstValue32(c, w, WmStateAtom(c), WmStateAtom(c));
}

// Changes the window's WM_HINTS as it stands on the server.
template <class Change>
void ChangeHints(QWidget* window, Change change) {
    xcb_connection_t* c = Connection(window);
    if (!c) return;
    const auto w = xcb_window_t(window->winId());
    std::array<quint32, kFieldCount> hints{};
    if (const auto reply = Property32(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, kFieldCount))
        std::memcpy(
            hints.data(), xcb_get_property_value(reply.get()),
            std::min<std::size_t>(std::size_t(xcb_get_property_value_length(reply.get())), sizeof hints));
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

quint16 MapWindow(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return 0;
    const xcb_void_cookie_t map = xcb_map_window(c, xcb_window_t(window->winId()));
    // Sent now: the remaps after a window manager gave the window up come from a timer, with
    // nothing of Qt's own to send after them.
    xcb_flush(c);
    return quint16(map.sequence);
}

// The root window of the window's screen: the window's own, asked of the server once for each
// window (a display may have several screens, each with its root).
xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t w) {
    if (xcb_setup_roots_length(xcb_get_setup(c)) == 1)
        return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static QHash<xcb_window_t, xcb_window_t> roots;
    if (const auto known = roots.constFind(w); known != roots.cend()) return *known;
    const TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return XCB_NONE;
    roots.insert(w, tree->root);
    return tree->root;
}

std::optional<QPoint> PlaceOnServer(const QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return std::nullopt;
    const auto w = xcb_window_t(window->winId());
    const xcb_window_t root = RootOf(c, w);
    if (root == XCB_NONE) return std::nullopt;
    const TReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!at) return std::nullopt;
    const qreal ratio = window->devicePixelRatioF();
    return QPoint(int(std::lround(at->dst_x / ratio)), int(std::lround(at->dst_y / ratio)));
}

bool ViewableOnServer(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return window->isVisible();
    const TReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window->winId())), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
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

quint16 MarkBeforeMap(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c) return 0;
    // A request that does nothing: the server handles it just before the map that follows it in
    // the same write, so that only Qt's own requests of the show lie between them.
    return quint16(xcb_no_operation(c).sequence);
}

bool WindowManagerStateChanged(QWidget* window, const QByteArray& eventType, void* message, quint16 since) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    xcb_connection_t* c = Connection(window);
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    // An event carries the (low 16 bits of the) sequence number of this program's last request that
    // the server had handled when it made the event; the numbers wrap.
    const bool after = quint16(change->sequence - since) < 0x8000;
    return c && after && change->window == xcb_window_t(window->winId()) && change->atom == WmStateAtom(c);
}

bool GivenUpByWindowManager(QWidget* window) {
    xcb_connection_t* c = Connection(window);
    if (!c || ViewableOnServer(window)) return false;
    return WmState(c, xcb_window_t(window->winId())).value_or(kWithdrawnState) == kWithdrawnState;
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
    return WmState(c, xcb_window_t(window->winId())) == kIconicState;
}

TServerLook::~TServerLook() { Forget(); }

void TServerLook::Forget() {
    for (unsigned int* request : {&attributes_, &at_, &pointer_}) {
        if (*request) xcb_discard_reply(c_, *request);
        *request = 0;
    }
}

bool TServerLook::Ask(QWidget* window) {
    if (attributes_) return true;
    c_ = Connection(window);
    if (!c_) return false;
    const auto w = xcb_window_t(window->winId());
    const xcb_window_t root = RootOf(c_, w);
    if (root == XCB_NONE) return false;
    ratio_ = window->devicePixelRatioF();
    attributes_ = xcb_get_window_attributes(c_, w).sequence;
    at_ = xcb_translate_coordinates(c_, w, root, 0, 0).sequence;
    pointer_ = xcb_query_pointer(c_, root).sequence;
    xcb_flush(c_);
    return true;
}

bool TServerLook::Answered() {
    if (!attributes_) return false;
    // Taken in the order asked: the server answers in that order, so the last one come means all.
    void* replies[3] = {};
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(c_, pointer_, &replies[2], &error)) return false;
    std::free(error);
    xcb_poll_for_reply(c_, attributes_, &replies[0], &error);
    std::free(error);
    xcb_poll_for_reply(c_, at_, &replies[1], &error);
    std::free(error);
    attributes_ = at_ = pointer_ = 0;
    const TReply<xcb_get_window_attributes_reply_t> attributes(
        static_cast<xcb_get_window_attributes_reply_t*>(replies[0]));
    const TReply<xcb_translate_coordinates_reply_t> at(
        static_cast<xcb_translate_coordinates_reply_t*>(replies[1]));
    const TReply<xcb_query_pointer_reply_t> pointer(static_cast<xcb_query_pointer_reply_t*>(replies[2]));
    viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    place.reset();
    if (at) place = QPoint(int(std::lround(at->dst_x / ratio_)), int(std::lround(at->dst_y / ratio_)));
    constexpr quint16 kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    buttonHeld = pointer && (pointer->mask & kButtons);
    return true;
}
