#include "platform/ui/WindowFrame.h"

#include <QWidget>
#include <cmath>

#include "platform/ui/Xcb.h"

namespace {

struct Atoms {
    xcb_atom_t check, supported, request, extents;
};

// Looked up once: an atom's number never changes while the display runs, and the program has one
// connection to it.
const Atoms& AtomsOf(xcb_connection_t* c) {
    static const Atoms atoms{InternAtom(c, "_NET_SUPPORTING_WM_CHECK"), InternAtom(c, "_NET_SUPPORTED"),
                             InternAtom(c, "_NET_REQUEST_FRAME_EXTENTS"),
                             InternAtom(c, "_NET_FRAME_EXTENTS")};
    return atoms;
}

xcb_window_t WindowIn(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    return FirstValue32(c, w, property, XCB_ATOM_WINDOW).value_or(XCB_NONE);
}

// Whether a window manager runs: its check window names itself. A manager that ended leaves its
// properties on the root window, naming a window that is gone.
bool ManagerRuns(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms) {
    const xcb_window_t manager = WindowIn(c, root, atoms.check);
    return manager != XCB_NONE && WindowIn(c, manager, atoms.check) == manager;
}

bool Offers(xcb_connection_t* c, xcb_window_t root, xcb_atom_t request, const Atoms& atoms) {
    const auto supported = Property32(c, root, atoms.supported, XCB_ATOM_ATOM, 4096);
    if (!supported) return false;
    const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (list[i] == request) return true;
    return false;
}

// _NET_FRAME_EXTENTS (left, right, top, bottom) in the window's own pixels; empty while the window
// manager has not set it.
std::optional<QMargins> Extents(xcb_connection_t* c, QWidget* window, xcb_window_t w, const Atoms& atoms) {
    const auto reply = Property32(c, w, atoms.extents, XCB_ATOM_CARDINAL, 4);
    if (!reply || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // A frame wider than any screen is no frame.
    for (int i = 0; i < 4; ++i)
        if (v[i] > 4096) return std::nullopt;
    // The window manager counts device pixels; a part pixel of frame still takes room.
    const qreal ratio = window->devicePixelRatioF();
    const auto logical = [ratio](quint32 n) { return int(std::ceil(n / ratio)); };
    return QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
}

xcb_window_t gProbe = XCB_NONE;

void Ask(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, const Atoms& atoms) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = atoms.request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace

void ProbeFrame() {
    xcb_connection_t* c = XcbConnection();
    if (!c || gProbe != XCB_NONE) return;
    const Atoms& atoms = AtomsOf(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen || !ManagerRuns(c, screen->root, atoms) || !Offers(c, screen->root, atoms.request, atoms))
        return;
    gProbe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, gProbe, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    Ask(c, screen->root, gProbe, atoms);
}

std::optional<QMargins> FrameProbed(QWidget* window) {
    xcb_connection_t* c = XcbConnection();
    if (!c || gProbe == XCB_NONE) return std::nullopt;
    const std::optional<QMargins> frame = Extents(c, window, gProbe, AtomsOf(c));
    if (frame) {
        xcb_destroy_window(c, gProbe);
        xcb_flush(c);
        gProbe = XCB_NONE;
    }
    return frame;
}

TFrameRequest RequestFrame(QWidget* window) {
    xcb_connection_t* c = XcbConnection();
    if (!c) return {};
    const Atoms& atoms = AtomsOf(c);
    const auto w = xcb_window_t(window->winId());
    const TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree || atoms.extents == XCB_ATOM_NONE || !ManagerRuns(c, tree->root, atoms)) return {};
    TFrameRequest answer{true, Extents(c, window, w, atoms)};
    if (answer.frame || !Offers(c, tree->root, atoms.request, atoms)) return answer;
    Ask(c, tree->root, w, atoms);
    return answer;
}
