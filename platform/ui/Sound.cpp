#include "platform/ui/Sound.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QSoundEffect>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "platform/BoundedFile.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"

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
        WriteErrorLine(QStringLiteral("sound unavailable: ") + lib.errorString());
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

// Far above any alarm sound; the player holds the whole file, decoded, in memory.
constexpr qint64 kMaxSoundFileBytes = 32 * 1024 * 1024;

// Why the last sound was not played, as written on standard error: the alarm plays the sound at
// every poll, and a file that stays bad is reported once, not every few seconds. A sound played
// clears it, so the file going bad again is reported again.
QString lastProblem;

void ReportProblem(const QString& problem) {
    if (problem == lastProblem) return;
    lastProblem = problem;
    WriteErrorLine(QStringLiteral("sound not played: ") + problem);
}

// The sound handed to the player: a sealed copy in memory of the bytes read, which the player opens
// by its own name (/proc/self/fd/N). The player reads the file itself, some time later; what takes
// the file's place after it was read (a pipe, a larger file) never reaches it. The alarm plays at
// every poll: a file that has not changed since its copy was made (same file, size and
// modification time) is neither read nor copied again.
class THeldSound {
public:
    // The address of a copy of the file's bytes, made by the system from file to file; raises
    // EFOpenError when the file cannot be read or no copy can be made.
    QUrl For(const QString& path) {
        if (fd_ >= 0 && path == path_ && FileIdentity(path) == identity_) return source_;
        const int fd = ::memfd_create("alarm.wav", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) Fail(errno);
        TFileIdentity identity;
        try {
            CopyBoundedFile(path, kMaxSoundFileBytes, fd, &identity);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Nothing can change the copy after it was checked, not even through /proc.
        if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
            const int error = errno;
            ::close(fd);
            Fail(error);
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        path_ = path;
        identity_ = identity;
        // The player keeps the sounds it loaded by address: each copy gets an address of its own,
        // even where its descriptor number was used before.
        source_ = QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
        source_.setQuery(QString::number(++copies_));
        return source_;
    }

private:
    [[noreturn]] static void Fail(int error) {
        throw EFOpenError(
            QStringLiteral("No copy in memory: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }

    int fd_ = -1;  // open while it is the player's source: the player may read it again
    QString path_;
    std::optional<TFileIdentity> identity_;  // of the file the copy was read from
    QUrl source_;
    quint64 copies_ = 0;
};

THeldSound held;
quint64 requests = 0;

}  // namespace

void PlaySound(const QString& fileName) {
    lastRequested = fileName;
    ++requests;
    QObject* player = Player();
    if (!player) return;
    QMetaObject::invokeMethod(player, "stop", Qt::DirectConnection);
    QUrl source;
    try {
        source = held.For(fileName);
    } catch (const EFOpenError& e) {
        ReportProblem(e.Message);
        return;
    }
    lastProblem.clear();
    if (player->property("source").toUrl() != source) player->setProperty("source", source);
    // Starts once loaded; a file the player cannot decode only sets its error status.
    QMetaObject::invokeMethod(player, "play", Qt::DirectConnection);
}

quint64 SoundRequestCount() { return requests; }

QString LastSoundRequested() { return lastRequested; }

const QObject* SoundPlayer() { return Player(); }
