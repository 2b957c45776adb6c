#pragma once
#include <QPixmap>
#include <QString>
// The largest picture file read.
constexpr qint64 kMaxPictureFileBytes = 32 * 1024 * 1024;

// Reads a picture file. The format is chosen by the extension, case-insensitive, among those Qt
// reads here: an unknown or missing extension raises EInvalidGraphic
// "Unknown picture file extension (.%s)"; a file that cannot be read EFOpenError
// "Cannot open file "%s". %s" with the system's reason, and so does anything but a regular file
// ("Not a regular file"; a folder "Is a directory") and a file larger than kMaxPictureFileBytes
// ("File too large"): nothing is opened in a way that could wait; damaged content raises
// EInvalidGraphic with the format's own error.
QPixmap LoadPicture(const QString& path);
