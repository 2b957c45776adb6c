#include "Fixture.h"

#include <QFile>

#include "platform/IniFile.h"

Fixture::Fixture() {
    previous_ = SetErrorReporter([this](const QString& text) { reports << text; });
}

// The base class then points the executable's name back at the running program.
Fixture::~Fixture() { SetErrorReporter(previous_); }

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
