#pragma once
// What a top-level window tells an X11 window manager in its ICCCM hints, and what the window
// manager says of it, where Qt offers no call for it.

class QWidget;

// The window is taken into the normal state, not minimised, when it is next mapped, whatever state
// it was in when it was withdrawn (hidden).
void MapInNormalState(QWidget* window);
// Asks the window manager to show the window again where it holds it minimised (ICCCM: the
// window is mapped). Qt does not where the window manager minimised it on the user's request.
void ShowFromMinimised(QWidget* window);
// Sets or clears the window's urgency: the task bar shows that it wants attention.
void SetUrgency(QWidget* window, bool urgent);
// Whether the window manager holds the window minimised (ICCCM's iconic state, asked of the X
// server: Qt may still believe a state that the window left). Elsewhere, whether Qt says so.
bool MinimisedByWindowManager(QWidget* window);
