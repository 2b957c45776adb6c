#pragma once
#include <QString>

class QObject;

// Asynchronous playback of a WAV file; a new start stops the sound still playing. A missing or
// unplayable file plays nothing and raises nothing.
void PlaySound(const QString& fileName);
// The file name of the last PlaySound call (empty before any), for tests: playback itself cannot
// be observed without a sound device.
QString LastSoundRequested();
// The player PlaySound uses (Qt Multimedia's QSoundEffect, made on first use), for tests; null
// when it cannot be made here, and PlaySound then plays nothing.
const QObject* SoundPlayer();
