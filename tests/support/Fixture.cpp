/*
 * Builds a private folder for one test and redirects two process-wide settings, the error reporter
 * and the executable's name, until the destructor runs. The constructor stops at the first failure
 * and leaves its text in error_, so Ok() has to be checked before the folder is used.
 */
#include "Fixture.h"

#include <QCoreApplication>
#include <QFile>

#include "platform/ExePath.h"
#include "platform/IniFile.h"

QString RuntimeDir() {
    const QString dir = qEnvironmentVariable("TARVO_RUNTIME_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString PanelExe() {
    const QString exe = qEnvironmentVariable("TARVO_PANEL_EXE");
    return exe.isEmpty() ? RuntimeDir() + QStringLiteral("/tarvo-panel") : exe;
}

Fixture::Fixture() {
    // The reporter holds a pointer to this fixture, so the destructor must replace it before
    // `reports` goes away.
    previous_ = SetErrorReporter([this](const QString& text) { reports << text; });
    const QString runtime = RuntimeDir();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    for (const char* file : {"light_50pix.png", "off_light_50pix.png", "alarm.wav"}) {
        const QString name = QString::fromLatin1(file);
        if (!QFile::copy(runtime + u'/' + name, Path() + name)) {
            error_ = QStringLiteral("cannot copy ") + runtime + u'/' + name;
            return;
        }
    }
    SetExeNameOverride(Path() + QStringLiteral("tarvo-panel"));
}

Fixture::~Fixture() {
    SetExeNameOverride(QString());
    SetErrorReporter(previous_);
}

bool Fixture::WriteSettings(const QByteArray& bytes) const {
    QFile file(SettingsFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void Fixture::CaptureReports() {
    // The reporter returned here is dropped on purpose: previous_ must keep the one from before
    // the fixture, which the destructor puts back.
    SetErrorReporter([this](const QString& text) { reports << text; });
}

QString Fixture::Stored(const QString& section, const QString& key) const {
    return TIniFile(SettingsFile()).ReadString(section, key, QStringLiteral("<absent>"));
}

QByteArray Fixture::SettingsBytes() const {
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
