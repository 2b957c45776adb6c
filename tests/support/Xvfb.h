#pragma once
// A virtual X display of the test's own, for checks that need a real window system.
#include <QByteArray>

// Starts Xvfb (1280x1024, 24 bits) on a free display; returns the display name (":N"), or empty
// when Xvfb cannot start. One at a time per process.
QByteArray StartXvfb();
// Ends the display started by StartXvfb, if any.
void StopXvfb();
