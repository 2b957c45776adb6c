#pragma once
#include <QString>
// A modal information box.
void ShowMessage(const QString& text);
// The same box, opened once the running handler has returned, so that it never holds up the event
// that asked for it (see the report boxes below).
void ShowMessageLater(const QString& text);
// The modal error box used at start-up and by the default error reporter (text already formatted).
void ShowErrorBox(const QString& text);
// Makes the error guard report through message boxes. A report never holds up its source: the
// handler returns at once and the box opens from the event loop, whose timer ticks and socket
// events go on while it is open. Boxes never nest: one equal to a box showing or waiting (the same
// text, and both messages or both error reports) is dropped, any other is shown after the open one
// closes; at most 16 wait, and further ones are dropped until there is room.
void InstallMessageBoxReporter();
