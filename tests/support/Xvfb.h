#pragma once
// A virtual X display of the test's own, for checks that need a real window system.
#include <QByteArray>
#include <initializer_list>

// Starts Xvfb on a free display with the given screens ("WIDTHxHEIGHTxDEPTH", screen 0 first: Qt
// takes it as its primary screen and each further one as a screen of its own); returns the display
// name (":N"), or empty where Xvfb is not installed. One at a time per process. An installed Xvfb
// that gives no display within a minute ends the program as failed, with what it said.
QByteArray StartXvfb(std::initializer_list<const char*> screens = {"1280x1024x24"});
// Ends the display started by StartXvfb, if any, and the window managers started on it.
void StopXvfb();
// The window managers the desktop tests run under; None leaves the display unmanaged.
enum class TWindowManager { Openbox, IceWM, Fluxbox, Xfwm4, Metacity, None };
// Its program's name ("openbox", ...), "none" for None.
const char* WindowManagerName(TWindowManager manager);
// Every manager of TWindowManager, for a table of test rows.
inline constexpr TWindowManager kWindowManagers[] = {TWindowManager::Openbox,  TWindowManager::IceWM,
                                                     TWindowManager::Fluxbox,  TWindowManager::Xfwm4,
                                                     TWindowManager::Metacity, TWindowManager::None};
// Starts the window manager, with its default settings (fluxbox: leaving the wallpaper alone), on each screen
// of the display started by StartXvfb and waits until it manages them (None: at once); false when it cannot
// (its program is not installed). One installed that does not manage the display within a minute ends
// the program as failed, with what it said. A manager started earlier keeps running: stop it first to
// change managers.
bool StartWindowManager(TWindowManager manager, const QByteArray& display, int screens = 1);
inline bool StartOpenbox(const QByteArray& display, int screens = 1) {
    return StartWindowManager(TWindowManager::Openbox, display, screens);
}
// Ends the window managers started on the display, and waits until none manages it; its windows
// stay, as after a window manager that exits. What the manager offered is taken off the first
// screen's root window, as where none ever ran (Qt reads it again when it changes).
void StopWindowManagers(const QByteArray& display);
// Holds every window manager started on the display still, as a busy machine may, or lets them go
// on: what they were sent meanwhile waits for them.
void HoldWindowManagers(bool held);
