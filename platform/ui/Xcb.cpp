/*
 * Talks to the X server over Qt's own connection: each query sends a request, waits for its reply
 * and gives null, XCB_ATOM_NONE or an empty optional when none comes. FirstValue32 rests on
 * Property32.
 */
#include "platform/ui/Xcb.h"

#include <QGuiApplication>
#include <cstring>

xcb_connection_t* XcbConnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    // With 0 as its second argument, the server creates an atom for a name it does not know yet.
    const TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

TReply<xcb_get_property_reply_t> Property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                            xcb_atom_t type, quint32 most) {
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, most), nullptr));
    return reply && reply->format == 32 ? std::move(reply) : nullptr;
}

std::optional<quint32> FirstValue32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                    xcb_atom_t type) {
    const auto reply = Property32(c, w, property, type, 1);
    // The length counts bytes, so 4 is exactly one value; an empty property gives 0.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}
