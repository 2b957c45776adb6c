#pragma once
// The window system the panel runs on, chosen before the application object is made, and what
// differs where that is Wayland.

#include <QByteArray>
#include <QString>

class QWidget;

// Whether the toolkit's own option `name` ("-platform", "-display") is on the command line, where
// Qt also takes it with two dashes. Sets `value` to the argument that follows it.
bool QtOption(int argc, char** argv, const char* name, QString* value = nullptr);

// The window system to ask Qt for; empty leaves the choice to Qt. Where QT_QPA_PLATFORM and
// -platform are silent: X11 where an X display answers (in a Wayland session through its X
// server), so the window can be brought back and kept in place; Wayland where only a Wayland
// display is named.
QByteArray SessionPlatform(int argc, char** argv);

// Whether the panel runs on Wayland itself (not through an X server).
bool OnWayland();

// Asks the compositor for attention to the window without taking the keyboard: on Wayland an
// activation request that no input event vouches for, which a compositor shows as a window that
// wants attention. Elsewhere it does nothing (X11 has the urgency hint).
void AskForAttention(QWidget* window);
