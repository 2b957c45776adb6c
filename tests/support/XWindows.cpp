/*
 * Asks another process's window to close by walking the children of one screen's root window over
 * a connection of its own. The first child that is viewable, not override-redirect and carries the
 * wanted process id gets a WM_DELETE_WINDOW message, and the walk ends there. Success means that
 * the server accepted the message, not that the window has closed.
 */
#include "XWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies and errors as malloc'd blocks that the caller must free, so each is held
// with std::free as its deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 makes the server create the atom when nobody has used the name yet, so XCB_ATOM_NONE comes
// back only when the request fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether `w` is a shown, managed window of process `pid` (Qt marks its windows with _NET_WM_PID).
bool ShownWindowOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom, qint64 pid) {
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    // A window destroyed since the tree was listed gives no attributes and is passed over.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
        return false;
    const Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    // The length is in bytes: one 32-bit value is 4, while an absent property has format 0 and is
    // never read.
    return property && property->format == 32 && xcb_get_property_value_length(property.get()) == 4 &&
           *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) == pid;
}

}  // namespace

bool CloseWindowOf(const QByteArray& display, qint64 pid, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object is released on every return.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.constData(), &screenNumber), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return fail(QStringLiteral("cannot open the display ") + display);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For ":5.1" screenNumber is 1, so the iterator steps once; rem reaches 0 when the display has
    // fewer screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return fail(QStringLiteral("no screen %1").arg(screenNumber));

    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, screens.data->root), nullptr), &std::free);
    if (!tree) return fail(QStringLiteral("cannot list the windows"));
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!ShownWindowOf(c, children[i], pidAtom, pid)) continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = children[i];
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server sends the event to the client that created the
        // window.
        const xcb_void_cookie_t sent = xcb_send_event_checked(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&event));
        // Waits for the server's answer: a request still unread when the connection closes may be
        // dropped with it.
        if (const Reply<xcb_generic_error_t> error(xcb_request_check(c, sent), &std::free); error)
            return fail(QStringLiteral("the message was refused (error %1)").arg(error->error_code));
        return true;
    }
    return fail(QStringLiteral("process %1 shows no window yet").arg(pid));
}
