#include "platform/ui/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QSoundEffect>
#include <QUrl>
#include <cstdio>
#include <new>

namespace {

QString lastRequested;

// Qt Multimedia and the audio libraries under it take a noticeable part of the start-up when the
// program links them; they are loaded on the first sound instead. Only the constructor is looked
// up by name; everything else goes through the meta-object system (play and stop are slots,
// source a property), so nothing here links against the library.
QObject* NewSoundEffect(QObject* parent) {
    QLibrary lib(QStringLiteral("Qt6Multimedia"), 6);  // stays loaded for the process
    using Construct = void (*)(QSoundEffect * self, QObject * parent);
    // QSoundEffect::QSoundEffect(QObject*)
    const auto construct = reinterpret_cast<Construct>(lib.resolve("_ZN12QSoundEffectC1EP7QObject"));
    if (!construct) {
        std::fprintf(stderr, "sound unavailable: %s\n", qPrintable(lib.errorString()));
        return nullptr;
    }
    void* memory = ::operator new(sizeof(QSoundEffect));
    auto* effect = static_cast<QSoundEffect*>(memory);
    try {
        construct(effect, parent);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
    return effect;  // QObject's virtual destructor destroys and frees it
}

// One player for the process, owned by the application object so it goes before Qt does; null
// when the library is missing.
QObject* Player() {
    static QObject* const player = NewSoundEffect(QCoreApplication::instance());
    return player;
}

}  // namespace

void PlaySound(const QString& fileName) {
    lastRequested = fileName;
    QObject* player = Player();
    if (!player) return;
    QMetaObject::invokeMethod(player, "stop", Qt::DirectConnection);
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) return;
    const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
    if (player->property("source").toUrl() != source) player->setProperty("source", source);
    // Starts once loaded; a file the player cannot decode only sets its error status.
    QMetaObject::invokeMethod(player, "play", Qt::DirectConnection);
}

QString LastSoundRequested() { return lastRequested; }

const QObject* SoundPlayer() { return Player(); }
