#pragma once
// The X server as the program's windows reach it: Qt's own connection, so that a request made here
// is made before whatever Qt asks of the server next, and the pieces every X11 call needs.

#include <xcb/xcb.h>

#include <QtGlobal>
#include <cstdlib>
#include <memory>
#include <optional>

// Qt's connection to the X server; null on other platforms.
xcb_connection_t* XcbConnection();

struct TFreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// A reply of the server, freed as libxcb asks.
template <class T>
using TReply = std::unique_ptr<T, TFreeReply>;

// The atom of that name; XCB_ATOM_NONE when the server cannot give it.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);
// The window's property as 32-bit values, at most `most` of them; null when it has none of that type.
TReply<xcb_get_property_reply_t> Property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                            xcb_atom_t type, quint32 most);
// The first 32-bit value of the window's property; empty when it has none.
std::optional<quint32> FirstValue32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                    xcb_atom_t type);
