#pragma once
#include <QString>

class QObject;

// Asynchronous playback of a WAV file; a new start stops the sound still playing. The file is read
// here, without waiting, only when it is a regular file of at most 32 MiB, and the player is given
// a copy of what was read; a file unchanged since (same file, size and modification time) is not
// read again. Any other file (missing, a pipe, a device, larger) plays nothing and
// writes one line on standard error, "sound not played: <reason>", not again while the reason
// stays the same; an unplayable file plays nothing. Nothing is raised.
void PlaySound(const QString& fileName);
// The file name of the last PlaySound call (empty before any), for tests: playback itself cannot
// be observed without a sound device.
QString LastSoundRequested();
// How many PlaySound calls there have been, for tests.
quint64 SoundRequestCount();
// The player PlaySound uses (Qt Multimedia's QSoundEffect, made on first use), for tests; null
// when it cannot be made here, and PlaySound then plays nothing.
const QObject* SoundPlayer();
