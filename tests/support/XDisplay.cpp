/*
 * Looks at an X server's windows and acts on them over a connection of its own, in the parts of a
 * user, a pager and a plain client. When the display cannot be opened, connection_ stays null and
 * the methods return their failure value. Questions are a request and its reply, owned through
 * Own; wishes to the window manager are client messages sent to the root window. Where the effect
 * of a request without a reply must be in place on return, FocusWindow follows as a round trip:
 * the server handles a connection's requests in order, so its answer proves the earlier ones done.
 */
#include "XDisplay.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A null reply (an error, or a lost connection) is fine here: the deleter is not run for it, and
// callers test the result.
template <class T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// The 0 asks the server to create the atom if the name is new, so XCB_ATOM_NONE comes back when
// the request itself failed, not for an unknown name.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto reply =
        Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// How a client's request reaches the window manager: sent to the root window, for whoever
// redirects its children's changes.
constexpr quint32 kToWindowManager =
    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// Sends the client message `type` about `window`, with its five 32-bit values, to `to` for the
// events of `mask`. Waits for the server's answer: a request still unread when the connection
// closes can be dropped with it. True once the server has handed the message on.
bool SendClientMessage(xcb_connection_t* c, xcb_window_t to, quint32 mask, xcb_window_t window,
                       xcb_atom_t type, const std::array<quint32, 5>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // Values the caller leaves out of the braces are zero: {3} sends 3, 0, 0, 0, 0.
    std::copy(data.begin(), data.end(), event.data.data32);
    // Sending has no reply of its own. The checked form lets xcb_request_check wait for the server
    // and return the error, or null when there was none. Success says nothing about whether the
    // receiver acts on the message.
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(c, 0, to, mask, reinterpret_cast<const char*>(&event));
    return !Own(xcb_request_check(c, sent));
}

}  // namespace

XDisplay::XDisplay(const QByteArray& display) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.constData(), &screen);
    // xcb_connect gives an object even when it fails, and that object must be released as well.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen named by the display string, 0 staying on the first. The test on rem
    // keeps the iterator on a real screen if the number is too high.
    for (int n = 0; n < screen && roots.rem > 1; ++n) xcb_screen_next(&roots);
    root_ = roots.data->root;
    width_ = roots.data->width_in_pixels;
}

XDisplay::~XDisplay() {
    if (connection_) xcb_disconnect(connection_);
}

// Also serves as the round trip after requests that have no reply.
quint32 XDisplay::FocusWindow() const {
    if (!connection_) return 0;
    const auto reply = Own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // None (0) and PointerRoot (1) name no window.
    return reply && reply->focus > 1 ? reply->focus : 0;
}

// The root's children from the bottom of the stack to the top, as the server lists them; with a
// window manager running these include its frames.
QList<quint32> XDisplay::Stacking() const {
    QList<quint32> windows;
    if (!connection_) return windows;
    const auto reply = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!reply) return windows;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i) windows << children[i];
    return windows;
}

// Sends key events straight to the window with the focus, so the keyboard's real state is not
// touched. Text with another character, or a key or focus that cannot be found, ends it with
// false; the characters before that have been sent by then.
bool XDisplay::Type(const QString& text) const {
    if (!connection_) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode;
    // Key codes 8 to 255 give 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto map = Own(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, xcb_keycode_t(first), quint8(count)), nullptr));
    if (!map) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (const QChar ch : text) {
        // Lower-case letters, digits and the blank are their own keysyms, in the first column of
        // their key.
        if (!((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u' ')) return false;
        int code = 0;
        // The table has perCode keysyms for each key. With 7 per key and first = 8, an 'a' at
        // index 210 is row 30, so key code 38.
        for (int k = 0; k < count && !code; ++k)
            if (syms[k * perCode] == ch.unicode()) code = first + k;
        // Read anew for each character, because the one before may have moved the focus.
        const quint32 focus = FocusWindow();
        if (!code || !focus) return false;
        for (const quint8 type : {quint8(XCB_KEY_PRESS), quint8(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = xcb_keycode_t(code);
            event.time = XCB_CURRENT_TIME;
            event.root = root_;
            event.event = focus;
            event.child = XCB_NONE;
            event.same_screen = 1;
            const quint32 mask =
                type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
            xcb_send_event(connection_, 0, focus, mask, reinterpret_cast<const char*>(&event));
        }
        // A round trip: the server has handed the key over before the next focus is read.
        xcb_flush(connection_);
        FocusWindow();
    }
    return true;
}

// Moves the pointer to x, y on the root window and clicks there through the XTEST extension.
// Unlike the events sent by Type, these pass through the server as real input, so the window under
// the pointer gets them, whichever it is.
bool XDisplay::Click(int x, int y) const {
    if (!connection_) return false;
    const auto version =
        Own(xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr));
    // No answer means the extension cannot be used.
    if (!version) return false;
    // The motion comes first: a button event carries no position and acts where the pointer is.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, qint16(x), qint16(y), 0);
    for (const quint8 type : {quint8(XCB_BUTTON_PRESS), quint8(XCB_BUTTON_RELEASE)})
        xcb_test_fake_input(connection_, type, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken the click before the caller looks at its effect.
    xcb_flush(connection_);
    FocusWindow();
    return true;
}

// Searches level by level from the root's children for a window whose _NET_WM_PID is the given
// process, and returns the first match, or 0. Within a level the lower windows in the stack come
// first.
quint32 XDisplay::ShownWindowOf(qint64 pid) const {
    if (!connection_) return 0;
    const xcb_atom_t pidAtom = Atom(connection_, "_NET_WM_PID");
    // A window manager holds each window in a frame of its own, a top-level window: the program's
    // windows are then one or two levels down.
    QList<quint32> level = Stacking();
    // Depth 0 is the top-level windows, 1 and 2 are those inside them; deeper ones are not looked
    // at.
    for (int depth = 0; depth < 3 && !level.isEmpty(); ++depth) {
        QList<quint32> below;
        for (const quint32 w : level) {
            const auto attributes = Own(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, w), nullptr));
            // Leaves out windows not on screen and those that bypass the window manager, such as
            // menus and tooltips. Their children are not searched either.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->override_redirect)
                continue;
            const auto property = Own(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            // The form is checked before the value is read: one 32-bit number, 4 bytes. A missing
            // property has format 0 and fails here.
            if (property && property->format == 32 && xcb_get_property_value_length(property.get()) == 4 &&
                *static_cast<const quint32*>(xcb_get_property_value(property.get())) == pid)
                return w;
            const auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr));
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) below << children[i];
        }
        level = below;
    }
    return 0;
}

// Asks the window manager to iconify the window, as ICCCM has a client do. True means that the
// message was delivered; IsIconic tells when it has been acted on.
bool XDisplay::Minimise(quint32 window) const {
    if (!connection_ || !window) return false;
    return SendClientMessage(connection_, root_, kToWindowManager, window,
                             Atom(connection_, "WM_CHANGE_STATE"), {3});  // IconicState
}

// The first value adds up to 1 + 256 + 512 + 8192 = 8961. The bits for width and height are not
// set, so the zeros sent for them do not resize the window. Negative coordinates keep their bit
// pattern through the cast to quint32.
bool XDisplay::MoveFrame(quint32 window, const QPoint at) const {
    if (!connection_ || !window) return false;
    // North-west gravity (the frame's corner), x and y given, from a pager.
    return SendClientMessage(connection_, root_, kToWindowManager, window,
                             Atom(connection_, "_NET_MOVERESIZE_WINDOW"),
                             {1 | 1 << 8 | 1 << 9 | 2 << 12, quint32(at.x()), quint32(at.y())});
}

// Source 2 marks the request as a pager's, made for the user, which window managers tend to follow
// where they may hold back a program's own request. The last 0 names no active window of the
// requester.
bool XDisplay::Activate(quint32 window) const {
    if (!connection_ || !window) return false;
    return SendClientMessage(connection_, root_, kToWindowManager, window,
                             Atom(connection_, "_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0});
}

// Goes to the window itself, not to the root: with an empty mask the server delivers the event to
// the client that created the window. This is what a title bar's close button sends, so the
// program can still ask or decline.
bool XDisplay::Close(quint32 window) const {
    if (!connection_ || !window) return false;
    return SendClientMessage(connection_, window, XCB_EVENT_MASK_NO_EVENT, window,
                             Atom(connection_, "WM_PROTOCOLS"),
                             {Atom(connection_, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
}

namespace {

// The window named by a property of type WINDOW, or 0 when it is missing, of another type or on a
// window that is gone.
quint32 WindowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    const auto reply =
        Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return 0;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

}  // namespace

bool XDisplay::WindowManagerRunning() const {
    if (!connection_) return false;
    const xcb_atom_t check = Atom(connection_, "_NET_SUPPORTING_WM_CHECK");
    const quint32 w = WindowProperty(connection_, root_, check);
    // The window named on the root must name itself too. A property left behind by a manager that
    // has ended points at a window that no longer exists, and so fails the second read.
    return w && WindowProperty(connection_, w, check) == w;
}

// Deletes what a window manager announced on the root window, for the time after one has ended:
// the root outlives it and would keep its claims.
void XDisplay::ForgetWindowManager() const {
    if (!connection_) return;
    for (const char* name : {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
        xcb_delete_property(connection_, root_, Atom(connection_, name));
    FocusWindow();  // a round trip: the properties are gone when this returns
}

// Tries whether the manager takes charge of new windows, by showing small ones and waiting for
// WM_STATE, which a manager sets on a window it manages. The announcement that
// WindowManagerRunning reads may come earlier than that.
bool XDisplay::ManagesNewWindows(int timeoutMs) const {
    if (!connection_) return false;
    const xcb_atom_t state = Atom(connection_, "WM_STATE");
    const QDeadlineTimer deadline(timeoutMs);
    // A window shown while the manager is still starting may be passed over for good: each try
    // shows a new one.
    while (!deadline.hasExpired()) {
        const xcb_window_t w = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection_, w);
        xcb_flush(connection_);
        bool managed = false;
        // Each window gets half a second. An attempt once begun runs to its end, so the call can
        // last up to about that much longer than timeoutMs; with 0 no window is tried.
        const QDeadlineTimer attempt(500);
        while (!managed && !attempt.hasExpired()) {
            const auto reply = Own(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, w, state, state, 0, 1), nullptr));
            // A property that is not there yet comes back with format 0.
            managed = reply && reply->format == 32;
            if (!managed) QThread::msleep(20);
        }
        xcb_destroy_window(connection_, w);
        xcb_flush(connection_);
        if (managed) return true;
    }
    return false;
}

// The window's inner area in root coordinates, without its border; an empty rectangle when the
// window is gone.
QRect XDisplay::Geometry(quint32 window) const {
    if (!connection_ || !window) return QRect();
    const auto g = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!g) return QRect();
    // The x and y of the geometry reply are relative to the parent, often a frame, so the window's
    // origin is translated to the root instead.
    const auto at = Own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!at) return QRect();
    return QRect(at->dst_x, at->dst_y, g->width, g->height);
}

// Climbs from parent to parent until the next one is the root. A window without a frame is its own
// result; 0 means that the window went away, perhaps during the climb.
quint32 XDisplay::Frame(quint32 window) const {
    if (!connection_ || !window) return 0;
    quint32 top = window;
    for (;;) {
        const auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
        if (!tree) return 0;
        // The root has no parent, so passing the root itself ends here too.
        if (tree->parent == root_ || tree->parent == XCB_NONE) return top;
        top = tree->parent;
    }
}

namespace {

// The window's map state (XCB_MAP_STATE_*); empty when there is no such window.
std::optional<quint8> MapState(xcb_connection_t* c, xcb_window_t w) {
    const auto attributes = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return attributes ? std::optional<quint8>(attributes->map_state) : std::nullopt;
}

// The state the window manager gives the window (WM_STATE); empty where it gives none.
std::optional<quint32> WmState(xcb_connection_t* c, xcb_window_t w) {
    const xcb_atom_t state = Atom(c, "WM_STATE");
    const auto reply = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, state, 0, 1), nullptr));
    // WM_STATE holds a state and an icon window; one value is asked for, so exactly 4 bytes are
    // expected.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

}  // namespace

bool XDisplay::IsViewable(quint32 window) const {
    // An empty state is unequal to any value, so a window that is gone is simply not viewable.
    return connection_ && window && MapState(connection_, window) == XCB_MAP_STATE_VIEWABLE;
}

bool XDisplay::IsIconic(quint32 window) const {
    // IconicState is 3.
    return connection_ && window && WmState(connection_, window) == 3u;
}

// One line for a failed test's message. Each part is asked for separately, so the window may
// change between them.
QString XDisplay::Describe(quint32 window) const {
    if (!connection_ || !window) return QStringLiteral("no window");
    const auto mapState = [&](quint32 w) {
        static const char* const kStates[] = {"unmapped", "unviewable", "viewable"};
        const std::optional<quint8> state = MapState(connection_, w);
        // Map states are 0, 1 and 2, in the order of kStates; no answer is told as "gone".
        return QString::fromLatin1(state && *state <= 2 ? kStates[*state] : "gone");
    };
    const std::optional<quint32> state = WmState(connection_, window);
    const quint32 frame = Frame(window);
    // For a window that no longer exists, Frame gives 0, and the text reads "window gone, WM_STATE
    // none, frame gone".
    return QStringLiteral("window %1, WM_STATE %2, frame %3")
        .arg(mapState(window), state ? QString::number(*state) : QStringLiteral("none"),
             frame == window ? QStringLiteral("none") : mapState(frame));
}

namespace {

// The 32-bit values of a property of any type; empty when the window has none.
QList<quint32> Values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, quint32 most) {
    // At most `most` values are fetched and a longer property is cut there. Properties of 8 or 16
    // bits per item count as empty.
    QList<quint32> values;
    const auto reply = Own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, most), nullptr));
    if (!reply || reply->format != 32) return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 36 bytes are the 9 values of a full WM_HINTS.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) values << data[i];
    return values;
}

// WM_HINTS: flags, input, initial state, ...; the flags' bits for the input field, the initial
// state and urgency.
constexpr quint32 kInputHint = 1;
// With flags 3, the input field and the initial state are both given; a field whose bit is missing
// must not be read as an answer.
constexpr quint32 kStateHint = 1 << 1;
constexpr quint32 kUrgencyHint = 1 << 8;

}  // namespace

// False needs an explicit no: flags with the input bit and an input field of 0, as in {1, 0}. No
// hints, or hints without that bit, count as yes.
bool XDisplay::TakesKeyboard(quint32 window) const {
    if (!connection_ || !window) return false;
    const QList<quint32> hints = Values(connection_, window, XCB_ATOM_WM_HINTS, 9);
    return hints.size() < 2 || !(hints[0] & kInputHint) || hints[1] != 0;
}

// The state the program asks to be shown in at first, 1 for normal and 3 for iconic; -1 when it
// states none. WmState is the manager's side of this.
int XDisplay::InitialState(quint32 window) const {
    if (!connection_ || !window) return -1;
    const QList<quint32> hints = Values(connection_, window, XCB_ATOM_WM_HINTS, 9);
    return hints.size() >= 3 && (hints[0] & kStateHint) ? int(hints[2]) : -1;
}

// Attention can be asked for in two ways, and either counts: the urgency bit in WM_HINTS, set by
// the program, or the state in the _NET_WM_STATE list.
bool XDisplay::DemandsAttention(quint32 window) const {
    if (!connection_ || !window) return false;
    const QList<quint32> hints = Values(connection_, window, XCB_ATOM_WM_HINTS, 9);
    if (!hints.isEmpty() && (hints[0] & kUrgencyHint)) return true;
    return Values(connection_, window, Atom(connection_, "_NET_WM_STATE"), 64)
        .contains(Atom(connection_, "_NET_WM_STATE_DEMANDS_ATTENTION"));
}

// The time of the user's last action as the program reports it. A program may keep it on a
// separate window, named by _NET_WM_USER_TIME_WINDOW, so that one is looked up first. The result
// is 64 bits wide, so that -1 for "none" differs from each 32-bit time, including 0.
qint64 XDisplay::UserTime(quint32 window) const {
    if (!connection_ || !window) return -1;
    const QList<quint32> holder =
        Values(connection_, window, Atom(connection_, "_NET_WM_USER_TIME_WINDOW"), 1);
    const QList<quint32> time =
        Values(connection_, holder.isEmpty() ? window : holder[0], Atom(connection_, "_NET_WM_USER_TIME"), 1);
    return time.isEmpty() ? -1 : qint64(time[0]);
}

// The window this one is a dialog of, or 0 when it names none.
quint32 XDisplay::TransientFor(quint32 window) const {
    if (!connection_ || !window) return 0;
    const QList<quint32> parent = Values(connection_, window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
    return parent.isEmpty() ? 0 : parent[0];
}

QRect XDisplay::FrameGeometry(quint32 window) const {
    // Without a connection Frame returns 0, so the requests below have one.
    const quint32 top = Frame(window);
    if (!top) return QRect();
    // The frame's outer edge: its border counts too.
    const auto g = Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr));
    if (!g) return QRect();
    // The frame is a child of the root, so its x and y need no translation. They are the border's
    // outer corner, while width leaves the border out: 100 wide with a border of 1 gives 102.
    return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
}

// Sets a property on the window and returns its atom, for ProgramCaughtUp to wait on. The server
// announces the change even when the value is the same as before, so a window can be marked again.
quint32 XDisplay::Mark(quint32 window) const {
    if (!connection_) return 0;
    const xcb_atom_t mark = Atom(connection_, "_TARVO_TEST_MARK");
    const quint32 value = 1;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, mark, XCB_ATOM_CARDINAL, 32, 1, &value);
    FocusWindow();  // a round trip: the property is set when this returns
    return mark;
}

// Makes a dock along the top edge, for tests of how windows keep clear of a panel. The window
// belongs to this connection and goes away when the XDisplay object is destroyed.
quint32 XDisplay::ShowTopDock(int height) const {
    if (!connection_) return 0;
    const xcb_window_t dock = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, dock, root_, 0, 0, quint16(width_), quint16(height),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Type and strut are set before the window is mapped, so that the window manager finds them
    // when it first sees the dock.
    const xcb_atom_t type = Atom(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dock, Atom(connection_, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    // left, right, top, bottom, then the start and end of each strip along its edge.
    const quint32 strut[12] = {0, 0, quint32(height), 0, 0, 0, 0, 0, 0, quint32(width_) - 1, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dock, Atom(connection_, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(connection_, dock);
    FocusWindow();  // a round trip: the dock is shown when this returns
    return dock;
}

// Waits until this program's own event queue has come past a mark set now. The mark is set over
// x's connection, while the notice of it arrives on Qt's, behind the events the server sent there
// earlier. It needs a Qt application on xcb, and a window on which Qt listens for property
// changes. False on a timeout or when no mark could be made.
bool ProgramCaughtUp(const XDisplay& x, quint32 window, int timeoutMs) {
    // Told of the test's mark on the window: the events sent before it have been handled.
    struct MarkSeen : QAbstractNativeEventFilter {
        quint32 window = 0;
        quint32 mark = 0;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            // The top bit tells events sent by other clients and is masked off to compare the
            // type.
            if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            seen = seen || (change->window == window && change->atom == mark);
            // False passes the event on, so Qt handles it as usual.
            return false;
        }
    } filter;
    filter.window = window;
    // Installed before the mark is set, so the notice cannot slip by unseen.
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&filter);
    filter.mark = x.Mark(window);
    const bool caughtUp = filter.mark && QTest::qWaitFor([&] { return filter.seen; }, timeoutMs);
    // The filter lives on this function's stack and must be out of the dispatcher before it
    // returns.
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&filter);
    return caughtUp;
}
