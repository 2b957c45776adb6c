#pragma once
#include <QString>
// A modal information box.
void ShowMessage(const QString& text);
// The modal error box used at start-up and by the default error reporter (text already formatted).
void ShowErrorBox(const QString& text);
// Makes the error guard report through message boxes. Reports that arrive while a box is open do
// not nest another box: one equal to a report already showing or waiting is dropped, any other is
// shown after the open one closes.
void InstallMessageBoxReporter();
