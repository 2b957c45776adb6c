#pragma once
// A headless Wayland compositor of the test's own (weston), for checks on Wayland.
#include <QByteArray>
#include <QString>

// Whether weston is installed (on the PATH).
bool WestonInstalled();
// Starts weston with its headless back end in a runtime folder of its own and waits until it takes
// clients (a minute at most); returns its socket's absolute path, which clients take as
// WAYLAND_DISPLAY, or empty with the reason in `why`. One at a time per process.
QByteArray StartWeston(QString* why);
// Ends the compositor started by StartWeston, if any.
void StopWeston();
