#include "platform/DataProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;
constexpr int kKeyFileBytes = 32;
constexpr char kKeyFileName[] = "secret.key";
// Binds a key to its use, so that the same key file could serve another purpose safely.
constexpr char kKeyContext[] = "tarvo-panel camera passwords\n";

struct Overrides {
    QString folder;
    QString machineIdFile;
};

Overrides& Ov() {
    static Overrides overrides;
    return overrides;
}

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString KeyFolder() {
    if (!Ov().folder.isEmpty()) return Ov().folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvo-panel");
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray MachineId() {
    const QStringList candidates =
        Ov().machineIdFile.isEmpty()
            ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
            : QStringList{Ov().machineIdFile};
    for (const QString& path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.read(256).trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return {};  // no identity: the key rests on the key file alone
}

enum class KeyFileState { Read, Missing, Damaged };

// Reads the key file's bytes; a file readable by others is made private to its owner.
KeyFileState ReadKeyFile(const QString& path, unsigned char* out) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyFileState::Missing : KeyFileState::Damaged;
    struct stat st {};
    KeyFileState state = KeyFileState::Damaged;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kKeyFileBytes) {
        if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) (void)::fchmod(fd, 0600);
        ssize_t got = 0;
        while (got < kKeyFileBytes) {
            const ssize_t n = ::read(fd, out + got, size_t(kKeyFileBytes - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        if (got == kKeyFileBytes) state = KeyFileState::Read;
    }
    ::close(fd);
    return state;
}

[[noreturn]] void CannotCreate(const QString& path, int error) {
    throw Exception(QStringLiteral("Cannot create the key file \"%1\". %2").arg(path, SystemReason(error)));
}

// Writes a new random key file with mode 0600. The file appears whole or not at all; when another
// process made one meanwhile, that one stands.
void CreateKeyFile(const QString& folder, const QString& path) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        CannotCreate(path, errno);

    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) CannotCreate(path, errno);
    unsigned char bytes[kKeyFileBytes];
    randombytes_buf(bytes, sizeof bytes);
    const bool written = ::write(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    sodium_memzero(bytes, sizeof bytes);
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        CannotCreate(path, writeError);
    }
    const int linked = ::link(temp.constData(), QFile::encodeName(path).constData());
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked != 0 && linkError != EEXIST) CannotCreate(path, linkError);
}

// This user's and machine's key; false when there is none to be had (create: raises instead).
bool LoadKey(Key& key, bool create) {
    const QString folder = KeyFolder();
    const QString path = folder + u'/' + QLatin1String(kKeyFileName);
    unsigned char fileKey[kKeyFileBytes];
    KeyFileState state = ReadKeyFile(path, fileKey);
    if (state == KeyFileState::Missing && create) {
        CreateKeyFile(folder, path);
        state = ReadKeyFile(path, fileKey);
    }
    if (state != KeyFileState::Read) {
        if (create) throw Exception(QStringLiteral("The key file \"%1\" cannot be read.").arg(path));
        return false;
    }
    QByteArray message = QByteArray(kKeyContext) + MachineId();
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()), fileKey, sizeof fileKey);
    sodium_memzero(fileKey, sizeof fileKey);
    return true;
}

}  // namespace

QString ProtectionKeyFile() { return KeyFolder() + u'/' + QLatin1String(kKeyFileName); }

void SetProtectionKeyFolderOverride(const QString& folder) { Ov().folder = folder; }

void SetMachineIdFileOverride(const QString& file) { Ov().machineIdFile = file; }

QString ProtectText(const QString& secret) {
    if (!SodiumReady()) throw Exception(QStringLiteral("The encryption library cannot be initialised."));
    Key key{};
    LoadKey(key, true);
    QByteArray plain = secret.toUtf8();
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()),
                          nonce, key.data());
    sodium_memzero(plain.data(), size_t(plain.size()));
    sodium_memzero(key.data(), key.size());
    return kProtectedMarker + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> UnprotectText(const QString& stored) {
    if (!stored.startsWith(kProtectedMarker)) return stored;
    if (!SodiumReady()) return std::nullopt;
    const QByteArray text = stored.mid(kProtectedMarker.size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& sealed = decoded.decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || sealed.size() < overhead) return std::nullopt;
    Key key{};
    if (!LoadKey(key, false)) return std::nullopt;
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce, key.data());
    sodium_memzero(key.data(), key.size());
    if (opened != 0) return std::nullopt;
    QString secret = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return secret;
}
