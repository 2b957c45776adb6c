#pragma once
// What the system counts of this process, for checks of what it read and what memory it holds.
#include <QByteArray>
#include <QFile>
#include <QLatin1String>
#include <QString>

// A number of this process from a file of /proc ("rchar" of io: bytes read, all threads and all
// files; "VmRSS" of status: resident memory in kB); -1 when missing.
inline qint64 ProcessFigure(const char* file, const QByteArray& name) {
    QFile f(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name + ':')) {
            QByteArray value = line.mid(name.size() + 1).trimmed();
            if (value.endsWith(" kB")) value.chop(3);
            return value.toLongLong();
        }
    }
    return -1;
}
