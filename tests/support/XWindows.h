#pragma once
// Another process's windows on an X display, handled as a window manager handles them.
#include <QByteArray>
#include <QString>

// Asks the shown top-level window of process `pid` on `display` to close, as a window manager
// does when the window's close button is clicked (the WM_DELETE_WINDOW message). False, with the
// reason in `why`, when the display cannot be opened or the process shows no window there yet.
bool CloseWindowOf(const QByteArray& display, qint64 pid, QString* why = nullptr);
