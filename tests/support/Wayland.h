#pragma once
// A headless Wayland compositor of the test's own: weston, or sway where a check needs what weston
// does not offer (the activation requests with which a window asks for attention).
#include <QByteArray>
#include <QJsonObject>
#include <QString>

enum class TCompositor { Weston, Sway };
// Its program's name ("weston", "sway").
const char* CompositorName(TCompositor compositor);
// Whether the compositor's program is installed (on the PATH).
bool CompositorInstalled(TCompositor compositor);
// Starts the compositor headless in a runtime folder of its own and waits until it takes clients
// (a minute at most); returns its socket's absolute path, which clients take as WAYLAND_DISPLAY, or
// empty with the reason in `why`. Sway refuses to run as root: as root it runs as the user nobody.
// One at a time per process.
QByteArray StartCompositor(TCompositor compositor, QString* why);
// Ends the compositor started by StartCompositor, if any.
void StopCompositor();
// Removes its runtime folder and leaves the compositor to end with this process, for a process that
// ends while Qt is still connected to it (Qt ends a process whose compositor went away).
void LeaveCompositor();
// Sway's own view of its windows (swaymsg -t get_tree); empty elsewhere or when it cannot tell.
QJsonObject SwayTree();
