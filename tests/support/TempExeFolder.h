#pragma once
// A temporary folder that stands in for the executable's: the default icons and the alarm sound
// are copied in from the build's runtime folder (env TARVO_RUNTIME_DIR), and ExeName() points at
// "tarvo-panel" inside it, so the settings file is "tarvo-panel.INI" there.
#include <QString>
#include <QTemporaryDir>

class TempExeFolder {
public:
    TempExeFolder();
    ~TempExeFolder();
    TempExeFolder(const TempExeFolder&) = delete;
    TempExeFolder& operator=(const TempExeFolder&) = delete;

    bool Ok() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    // The folder, ending in "/".
    QString Path() const { return dir_.path() + u'/'; }
    QString SettingsFile() const { return Path() + QStringLiteral("tarvo-panel.INI"); }
    // Replaces the settings file with these bytes; false when it cannot be written.
    bool WriteSettings(const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    QString error_;
};
