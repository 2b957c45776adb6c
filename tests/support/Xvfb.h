#pragma once
// A virtual X display of the test's own, for checks that need a real window system.
#include <QByteArray>
#include <initializer_list>

// Starts Xvfb on a free display with the given screens ("WIDTHxHEIGHTxDEPTH", screen 0 first: Qt
// takes it as its primary screen and each further one as a screen of its own); returns the display
// name (":N"), or empty when Xvfb cannot start. One at a time per process.
QByteArray StartXvfb(std::initializer_list<const char*> screens = {"1280x1024x24"});
// Ends the display started by StartXvfb, if any, and the window managers started on it.
void StopXvfb();
// Starts openbox, with its default settings, on each screen of the display started by StartXvfb
// and waits until it manages them; false when it cannot (openbox missing).
bool StartOpenbox(const QByteArray& display, int screens = 1);
