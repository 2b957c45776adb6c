#include "platform/ui/WindowFrame.h"

#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The property's 32-bit values, at most `most` of them.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                         xcb_atom_t type, quint32 most) {
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, most), nullptr));
}

xcb_window_t WindowIn(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    const auto reply = Property(c, w, property, XCB_ATOM_WINDOW, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Whether a window manager runs (its check window names itself: a manager that ended leaves its
// properties on the root window) and offers the request.
bool Offers(xcb_connection_t* c, xcb_window_t root, xcb_atom_t request) {
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t manager = WindowIn(c, root, check);
    if (manager == XCB_NONE || WindowIn(c, manager, check) != manager) return false;
    const auto supported = Property(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (!supported || supported->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request) return true;
    return false;
}

// _NET_FRAME_EXTENTS: left, right, top, bottom; empty while the window manager has not set it.
std::optional<QMargins> Extents(xcb_connection_t* c, xcb_window_t w, xcb_atom_t extents) {
    const auto reply = Property(c, w, extents, XCB_ATOM_CARDINAL, 4);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // A frame wider than any screen is no frame.
    for (int i = 0; i < 4; ++i)
        if (v[i] > 4096) return std::nullopt;
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

}  // namespace

QMargins FrameBeforeShowing(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return QMargins();
    xcb_connection_t* c = x11->connection();
    const auto w = xcb_window_t(window->winId());
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return QMargins();
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Offers(c, tree->root, request))
        return QMargins();
    std::optional<QMargins> frame = Extents(c, w, extents);
    if (!frame) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = request;
        xcb_send_event(c, 0, tree->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        // A window manager answers at once; one that is busy or stuck must not hold the window up.
        const QDeadlineTimer deadline(250);
        while (!(frame = Extents(c, w, extents)) && !deadline.hasExpired()) QThread::msleep(2);
    }
    if (!frame) return QMargins();
    // The window manager counts device pixels; a part pixel of frame still takes room.
    const qreal ratio = window->devicePixelRatioF();
    const auto logical = [ratio](int v) { return int(std::ceil(v / ratio)); };
    return QMargins(logical(frame->left()), logical(frame->top()), logical(frame->right()),
                    logical(frame->bottom()));
}
