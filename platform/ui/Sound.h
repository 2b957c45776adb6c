#pragma once
#include <QString>
// Asynchronous playback of a WAV file; a new start stops the sound still playing. A missing or
// unplayable file plays nothing and raises nothing.
void PlaySound(const QString& fileName);
