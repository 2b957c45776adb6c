#pragma once
// The set-up shared by the tests: a temporary folder that stands in for the executable's (the
// default icons and the alarm sound copied in from the build's runtime folder, RuntimeDir(), and
// ExeName() pointing at "tarvo-panel" inside it, so the settings file is "tarvo-panel.INI"
// there), the error reports captured in place of the message box, and the executable's name and
// the previous reporter restored at the end.
//
//     std::unique_ptr<Fixture> fx_;
//     void init() { fx_ = std::make_unique<Fixture>(); QVERIFY2(fx_->Ok(), qPrintable(fx_->Error())); }
//     void cleanup() { ... release the windows ...; fx_.reset(); }
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/ErrorGuard.h"

// The build's runtime folder, which holds the default icons, the alarm sound and the panel: env
// TARVO_RUNTIME_DIR (set by ctest), otherwise the test program's own folder, so that a test
// program started by hand from the build needs no environment.
QString RuntimeDir();
// The built panel: env TARVO_PANEL_EXE (set by ctest), otherwise "tarvo-panel" in RuntimeDir().
QString PanelExe();

class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    bool Ok() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    // The folder, ending in "/".
    QString Path() const { return dir_.path() + u'/'; }
    QString SettingsFile() const { return Path() + QStringLiteral("tarvo-panel.INI"); }
    // Replaces the settings file with these bytes; false when it cannot be written.
    bool WriteSettings(const QByteArray& bytes) const;

    // Every report since the start (or the last clear), as the message box would show it.
    QStringList reports;
    // Makes the guard report here again, after a test installed another reporter.
    void CaptureReports();

    // The value stored in the settings file, "<absent>" when the file, section or key is missing.
    QString Stored(const QString& section, const QString& key) const;
    // The settings file's bytes; empty when there is no such file.
    QByteArray SettingsBytes() const;

private:
    QTemporaryDir dir_;
    QString error_;
    ErrorReporter previous_;
};
