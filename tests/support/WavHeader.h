#pragma once
// A WAV file's header, for alarm sounds of a given size.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// The 44 bytes that open a WAV file of `fileSize` bytes in all: 16-bit mono samples at 22050 Hz,
// the rest of the file.
inline QByteArray WavHeader(qint64 fileSize) {
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(fileSize - 8);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(22050) << quint32(44100) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(fileSize - 44);
    return header;
}
