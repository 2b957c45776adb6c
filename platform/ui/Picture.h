#pragma once
#include <QPixmap>
#include <QString>
// Reads a picture file. The format is chosen by the extension, case-insensitive, among those Qt
// reads here: an unknown or missing extension raises EInvalidGraphic
// "Unknown picture file extension (.%s)"; a missing file EFOpenError "Cannot open file "%s". %s"
// with the system's reason; damaged content EInvalidGraphic with the format's own error.
QPixmap LoadPicture(const QString& path);
