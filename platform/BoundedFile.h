#pragma once
#include <QByteArray>
#include <QString>

// Reads a file that the program reads because a setting or its folder names it (a lamp picture,
// the alarm sound) whole, never waiting on it: only a regular file of at most maxBytes is read.
// Anything else raises EFOpenError "Cannot open file "%s". %s" with the reason: "Not a regular
// file" (a pipe, a device, also behind a link), "Is a directory", "File too large" (also for a
// file that grows past maxBytes while it is read), or the system's reason of a failed call.
QByteArray ReadBoundedFile(const QString& path, qint64 maxBytes);
// Raises that EFOpenError for path with the reason given.
[[noreturn]] void CannotOpenFile(const QString& path, const QString& reason);
