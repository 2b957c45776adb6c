/*
 * Turns an exception caught at the event-loop boundary into one text for a replaceable reporter.
 * Guarded catches whatever the handler throws, and ReportCurrentException rethrows it to pick the
 * message by type. The reporter sits in one static that SetErrorReporter swaps.
 */
#include "platform/ErrorGuard.h"

#include <cstdio>
#include <exception>

#include "platform/Exceptions.h"

namespace {

ErrorReporter& CurrentReporter() {
    // Until the GUI installs its message box, reports go to the console.
    static ErrorReporter reporter = [](const QString& text) { WriteErrorLine(text); };
    return reporter;
}

void Report(const QString& message) {
    // Calls a copy, so a reporter that installs another one while running does not destroy itself.
    const ErrorReporter reporter = CurrentReporter();
    if (reporter) reporter(ReportText(message));
}

}  // namespace

void WriteErrorLine(const QString& text) {
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString ReportText(const QString& message) {
    // Letters sort after the full stop, so "Disk full" gains one, while "Done!" stays as it is.
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(CurrentReporter());
    CurrentReporter() = std::move(reporter);
    return previous;
}

void ReportCurrentException() {
    try {
        // With no exception being handled, this rethrow would terminate the program.
        throw;
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const Exception& e) {
        Report(e.Message);
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    } catch (...) {
        Report(QString());
    }
}

void Guarded(const std::function<void()>& handler) {
    try {
        if (handler) handler();
    } catch (...) {
        try {
            ReportCurrentException();
        } catch (...) {
            // A reporter that raises must not unwind through the event loop either.
            std::fprintf(stderr, "error while reporting an error\n");
        }
    }
}
