#include "platform/ui/Session.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

bool QtOption(int argc, char** argv, const char* name, QString* value) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') ++arg;
        if (std::strcmp(arg, name) != 0) continue;
        if (value && i + 1 < argc) *value = QString::fromLocal8Bit(argv[i + 1]);
        return true;
    }
    return false;
}

namespace {

// Whether the X display of that name (the default one when empty) accepts a connection.
bool XDisplayAnswers(const QString& name) {
    const QByteArray local = name.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(local.isEmpty() ? nullptr : local.constData(), nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return answers;
}

}  // namespace

QByteArray SessionPlatform(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || QtOption(argc, argv, "-platform")) return {};
    QString display;
    const bool displayGiven = QtOption(argc, argv, "-display", &display);
    if ((displayGiven || !qEnvironmentVariableIsEmpty("DISPLAY")) && XDisplayAnswers(display))
        return QByteArrayLiteral("xcb");
    // A display named but not answering is left to Qt, which says which one failed.
    if (displayGiven || !qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return QByteArrayLiteral("wayland");
    return {};
}

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

namespace {

// The compositor's activation service, reached over Qt's own connection on a queue of its own, so
// that its answers are read here and never among Qt's events.
struct TActivation {
    wl_event_queue* queue = nullptr;
    wl_display* display = nullptr;  // Qt's display, its requests on `queue`
    xdg_activation_v1* service = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* activation = static_cast<TActivation*>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !activation->service)
        activation->service = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

void TokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}
const xdg_activation_token_v1_listener kTokenListener = {TokenDone};

// Bound once per connection; null where the compositor offers no activation.
TActivation* Activation(wl_display* display) {
    static TActivation activation;
    static wl_display* looked = nullptr;  // the connection it was looked for on
    if (looked != display) {
        // A connection of an earlier application object is gone with what was bound on it.
        looked = display;
        activation = TActivation();
        activation.queue = wl_display_create_queue(display);
        activation.display = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(activation.display), activation.queue);
        wl_registry* registry = wl_display_get_registry(activation.display);
        wl_registry_add_listener(registry, &kRegistryListener, &activation);
        wl_display_roundtrip_queue(display, activation.queue);
        wl_registry_destroy(registry);
    }
    return activation.service ? &activation : nullptr;
}

}  // namespace

void AskForAttention(QWidget* window) {
    if (!OnWayland() || !window->windowHandle()) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface =
        static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window->windowHandle()));
    if (!display || !surface) return;
    TActivation* activation = Activation(display);
    if (!activation) return;
    // A token without an input event's serial and without the surface that had the keyboard: the
    // compositor has nothing that asks it to move the keyboard, and marks the window instead.
    std::string token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation->service);
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
    xdg_activation_token_v1_commit(request);
    // The compositor answers a commit at once; a few round trips bound the wait for one that does not.
    for (int i = 0; i < 3 && token.empty(); ++i)
        if (wl_display_roundtrip_queue(display, activation->queue) < 0) break;
    xdg_activation_token_v1_destroy(request);
    if (token.empty()) return;
    xdg_activation_v1_activate(activation->service, token.c_str(), surface);
    wl_display_flush(display);
}
