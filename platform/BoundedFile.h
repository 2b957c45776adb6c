#pragma once
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>

// What tells one state of a file from another without reading it: which file it is (device and
// inode), its size and its last modification.
struct TFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// Reads a file that the program reads because a setting or its folder names it (a lamp picture,
// the alarm sound) whole, never waiting on it: only a regular file of at most maxBytes is read.
// Anything else raises EFOpenError "Cannot open file "%s". %s" with the reason: "Not a regular
// file" (a pipe, a device, also behind a link), "Is a directory", "File too large" (also for a
// file that grows past maxBytes while it is read), or the system's reason of a failed call.
// identity, when given, receives the identity of the file read, as it was before the read.
QByteArray ReadBoundedFile(const QString& path, qint64 maxBytes, TFileIdentity* identity = nullptr);
// The same read and checks, the bytes written to the file `into` (from where it stands) instead:
// copied by the system, never through this process's memory.
void CopyBoundedFile(const QString& path, qint64 maxBytes, int into, TFileIdentity* identity = nullptr);
// The identity of the file path names now (links followed), looked at without opening it; none
// when it cannot be looked at.
std::optional<TFileIdentity> FileIdentity(const QString& path);
// Raises that EFOpenError for path with the reason given.
[[noreturn]] void CannotOpenFile(const QString& path, const QString& reason);
