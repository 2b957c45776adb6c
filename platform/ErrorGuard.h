#pragma once
#include <QString>
#include <functional>

// Every entry from the event loop (click, menu pick, timer tick, socket event) runs through
// Guarded(): an exception is reported and the program goes on; none unwinds through Qt.
void Guarded(const std::function<void()>& handler);

// The text a report shows: the message with a full stop appended when its last character sorts
// after ".".
QString ReportText(const QString& message);

// Shows one report. The default reporter (installed by the GUI layer) is a modal message box;
// tests install a recorder. Returns the previous reporter.
using ErrorReporter = std::function<void(const QString& text)>;
ErrorReporter SetErrorReporter(ErrorReporter reporter);
// Reports the exception currently being handled (call from inside a catch block).
void ReportCurrentException();

// Writes text and a line end on standard error, whole: a NUL in a value it quotes does not end it.
void WriteErrorLine(const QString& text);
