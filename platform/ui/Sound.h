#pragma once
#include <QString>
// Asynchronous playback of a WAV file; a new start stops the sound still playing. A missing or
// unplayable file plays nothing and raises nothing.
void PlaySound(const QString& fileName);
// The file name of the last PlaySound call (empty before any), for tests: playback itself cannot
// be observed without a sound device.
QString LastSoundRequested();
