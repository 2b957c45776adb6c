#pragma once
// The set-up shared by the tests: a temporary folder that stands in for the executable's (see
// TempExeFolder), the error reports captured in place of the message box, and the executable's
// name and the previous reporter restored at the end.
//
//     std::unique_ptr<Fixture> fx_;
//     void init() { fx_ = std::make_unique<Fixture>(); QVERIFY2(fx_->Ok(), qPrintable(fx_->Error())); }
//     void cleanup() { ... release the windows ...; fx_.reset(); }
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/ErrorGuard.h"
#include "support/TempExeFolder.h"

class Fixture : public TempExeFolder {
public:
    Fixture();
    ~Fixture();

    // Every report since the start (or the last clear), as the message box would show it.
    QStringList reports;
    // Makes the guard report here again, after a test installed another reporter.
    void CaptureReports();

    // The value stored in the settings file, "<absent>" when the file, section or key is missing.
    QString Stored(const QString& section, const QString& key) const;
    // The settings file's bytes; empty when there is no such file.
    QByteArray SettingsBytes() const;

private:
    ErrorReporter previous_;
};
