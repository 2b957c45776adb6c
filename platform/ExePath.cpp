/*
 * Finds the program's own path, or the override set in its place, and derives folder and file
 * paths from it.
 */
#include "platform/ExePath.h"

#include <QCoreApplication>

namespace {
QString& Override() {
    static QString path;
    return path;
}
}  // namespace

QString ExeName() {
    if (!Override().isEmpty()) return Override();
    return QCoreApplication::applicationFilePath();
}

QString ExeFolder() {
    const QString exe = ExeName();
    // Without a slash, lastIndexOf gives -1 and the folder is empty.
    return exe.left(exe.lastIndexOf(u'/') + 1);
}

void SetExeNameOverride(const QString& path) { Override() = path; }

QString ResolveBesideExe(const QString& stored) {
    if (stored.startsWith(u'/') || stored.contains(QLatin1String(":\\"))) return stored;
    return ExeFolder() + stored;
}
