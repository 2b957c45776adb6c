#include "Fixture.h"

#include <QFile>

#include "platform/ExePath.h"
#include "platform/IniFile.h"

Fixture::Fixture() {
    previous_ = SetErrorReporter([this](const QString& text) { reports << text; });
    const QString runtime = qEnvironmentVariable("TARVO_RUNTIME_DIR");
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    if (runtime.isEmpty()) {
        error_ = QStringLiteral("TARVO_RUNTIME_DIR is not set");
        return;
    }
    for (const char* file : {"light_50pix.png", "off_light_50pix.png", "alarm.wav"}) {
        const QString name = QString::fromLatin1(file);
        if (!QFile::copy(runtime + u'/' + name, Path() + name)) {
            error_ = QStringLiteral("cannot copy ") + name;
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
    SetErrorReporter([this](const QString& text) { reports << text; });
}

QString Fixture::Stored(const QString& section, const QString& key) const {
    return TIniFile(SettingsFile()).ReadString(section, key, QStringLiteral("<absent>"));
}

QByteArray Fixture::SettingsBytes() const {
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
