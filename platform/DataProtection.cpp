#include "platform/DataProtection.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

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

// Closes its descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// An absolute folder from the environment without its trailing slashes ("/" becomes empty, so
// that names can be appended with a slash); nothing for an unset, empty or relative value.
std::optional<QString> AbsoluteFolder(const QByteArray& value) {
    if (!value.startsWith('/')) return std::nullopt;
    QString folder = QFile::decodeName(value);
    while (folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

// The home folder: $HOME when it is absolute, else the password database's entry of this user.
std::optional<QString> HomeFolder() {
    if (auto home = AbsoluteFolder(qgetenv("HOME"))) return home;
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return AbsoluteFolder(QByteArray(found->pw_dir));
}

// <configuration folder>/tarvo-panel; empty when there is no absolute place for it. A relative
// XDG_CONFIG_HOME is not used, as the XDG base directory rules say: it would move with the
// working folder.
QString KeyFolder() {
    if (!Ov().folder.isEmpty()) return Ov().folder;
    std::optional<QString> config = AbsoluteFolder(qgetenv("XDG_CONFIG_HOME"));
    if (!config) {
        const std::optional<QString> home = HomeFolder();
        if (!home) return {};
        config = *home + QStringLiteral("/.config");
    }
    return *config + QStringLiteral("/tarvo-panel");
}

QString KeyFileIn(const QString& folder) { return folder + u'/' + QLatin1String(kKeyFileName); }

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

// Why a folder may not hold the key: anyone else who can write there could plant a key of their
// own. Empty when it may.
QString FolderProblem(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0) return SystemReason(errno);
    if (st.st_uid != ::geteuid()) return QStringLiteral("its folder belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return QStringLiteral("other users can write to its folder");
    return {};
}

enum class KeyFileState { Read, Missing, Refused };

// Opens the key folder, following a link to it, and checks it; Missing when there is none.
KeyFileState OpenFolder(const QString& folder, Fd& dir, QString& problem) {
    dir.reset(::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        // Not there, or something other than a folder on the way: there is no key file (and making
        // one reports what stands in the way).
        if (errno == ENOENT || errno == ENOTDIR) return KeyFileState::Missing;
        problem = QStringLiteral("its folder cannot be opened (%1)").arg(SystemReason(errno));
        return KeyFileState::Refused;
    }
    problem = FolderProblem(dir.get());
    return problem.isEmpty() ? KeyFileState::Read : KeyFileState::Refused;
}

// Reads the key file's bytes. Only a regular file of this user that no one else may read or
// change is trusted; it is opened without following a link and without waiting on a pipe.
KeyFileState ReadKeyFile(const QString& folder, unsigned char* out, QString& problem) {
    Fd dir;
    const KeyFileState folderState = OpenFolder(folder, dir, problem);
    if (folderState != KeyFileState::Read) return folderState;
    const Fd fd(::openat(dir.get(), kKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.ok()) {
        const int error = errno;
        if (error == ENOENT) return KeyFileState::Missing;
        if (error == ELOOP)
            problem = QStringLiteral("it is a symbolic link");
        else if (error == ENXIO)  // a socket
            problem = QStringLiteral("it is not a regular file");
        else
            problem = SystemReason(error);
        return KeyFileState::Refused;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        problem = SystemReason(errno);
        return KeyFileState::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = QStringLiteral("it is not a regular file");
        return KeyFileState::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        problem = QStringLiteral("it belongs to another user");
        return KeyFileState::Refused;
    }
    if ((st.st_mode & 077) != 0) {
        problem = QStringLiteral("other users have access to it");
        return KeyFileState::Refused;
    }
    // One byte more than a key is asked for, so that a longer file is seen even if it grew.
    unsigned char bytes[kKeyFileBytes + 1];
    ssize_t got = 0;
    while (got < ssize_t(sizeof bytes)) {
        const ssize_t n = ::read(fd.get(), bytes + got, sizeof bytes - size_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = SystemReason(errno);
            sodium_memzero(bytes, sizeof bytes);
            return KeyFileState::Refused;
        }
        if (n == 0) break;
        got += n;
    }
    const bool whole = got == kKeyFileBytes;
    if (whole) std::memcpy(out, bytes, kKeyFileBytes);
    sodium_memzero(bytes, sizeof bytes);
    if (!whole) {
        problem = QStringLiteral("it does not hold a key of %1 bytes").arg(kKeyFileBytes);
        return KeyFileState::Refused;
    }
    return KeyFileState::Read;
}

[[noreturn]] void CannotCreate(const QString& path, const QString& reason) {
    throw Exception(QStringLiteral("Cannot create the key file \"%1\". %2").arg(path, reason));
}

// Flushes a folder's entries to the disk.
int SyncFolder(const QString& folder) {
    const Fd dir(::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return errno;
    return ::fsync(dir.get()) == 0 ? 0 : errno;
}

// Makes the key folder (mode 0700) and the folders above it that are missing; a folder that
// cannot be made is reported with its own reason.
void MakeKeyFolder(const QString& folder, const QString& path) {
    const auto cannot = [&](const QString& which, int error) {
        CannotCreate(
            path, QStringLiteral("The folder \"%1\" cannot be created: %2").arg(which, SystemReason(error)));
    };
    qsizetype at = 0;
    while (at >= 0) {
        at = folder.indexOf(u'/', at + 1);
        const QString part = at < 0 ? folder : folder.left(at);
        if (part.isEmpty() || part.endsWith(u'/')) continue;
        const bool last = at < 0;
        if (::mkdir(Encoded(part).constData(), last ? 0700 : 0777) == 0) {
            // Each new folder's entry is kept by its parent: flushed before anything goes into it,
            // so that a crash cannot keep a sealed value whose key is gone.
            const qsizetype slash = part.lastIndexOf(u'/');
            const QString parent = slash > 0    ? part.left(slash)
                                   : slash == 0 ? QStringLiteral("/")
                                                : QStringLiteral(".");
            if (const int error = SyncFolder(parent); error != 0) cannot(part, error);
            continue;
        }
        const int error = errno;
        if (error != EEXIST) cannot(part, error);
        struct stat st {};
        if (::stat(Encoded(part).constData(), &st) != 0) cannot(part, errno);
        if (!S_ISDIR(st.st_mode)) cannot(part, ENOTDIR);
    }
}

// Writes a new random key file with mode 0600 into the checked key folder. The file appears whole
// or not at all; when another process made one meanwhile, that one stands and is used.
void CreateKeyFile(const QString& folder, const QString& path) {
    MakeKeyFolder(folder, path);
    Fd dir;
    QString problem;
    // A folder that may not hold the key gets none; reading it again reports why.
    if (OpenFolder(folder, dir, problem) != KeyFileState::Read) return;

    unsigned char suffix[8];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray temp = QByteArray(kKeyFileName) + '.' +
                            QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex();
    const Fd fd(
        ::openat(dir.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) CannotCreate(path, SystemReason(errno));
    unsigned char bytes[kKeyFileBytes];
    randombytes_buf(bytes, sizeof bytes);
    errno = 0;  // a short write sets none
    const bool written =
        ::write(fd.get(), bytes, sizeof bytes) == ssize_t(sizeof bytes) && ::fsync(fd.get()) == 0;
    const int writeError = errno;
    sodium_memzero(bytes, sizeof bytes);
    if (!written) {
        ::unlinkat(dir.get(), temp.constData(), 0);
        CannotCreate(path, SystemReason(writeError != 0 ? writeError : EIO));
    }
    const int linked = ::linkat(dir.get(), temp.constData(), dir.get(), kKeyFileName, 0);
    const int linkError = errno;
    ::unlinkat(dir.get(), temp.constData(), 0);
    if (linked != 0) {
        if (linkError == EEXIST) return;  // another process was first: its key is the key
        CannotCreate(path, SystemReason(linkError));
    }
    // The key's entry reaches the disk before any value sealed with it can.
    if (::fsync(dir.get()) != 0) CannotCreate(path, SystemReason(errno));
}

// This user's and machine's key; false when there is none to be had, with the reason in *refusal
// when a key file is there but not trusted (create: raises instead).
bool LoadKey(Key& key, bool create, QString* refusal) {
    const QString folder = KeyFolder();
    if (folder.isEmpty()) {
        const QString problem =
            QStringLiteral("The key file has no place: the user's home folder is not known.");
        if (create) throw Exception(problem);
        if (refusal) *refusal = problem;
        return false;
    }
    const QString path = KeyFileIn(folder);
    unsigned char fileKey[kKeyFileBytes];
    QString problem;
    KeyFileState state = ReadKeyFile(folder, fileKey, problem);
    if (state == KeyFileState::Missing && create) {
        CreateKeyFile(folder, path);
        state = ReadKeyFile(folder, fileKey, problem);
    }
    if (state != KeyFileState::Read) {
        const QString message =
            state == KeyFileState::Refused
                ? QStringLiteral("The key file \"%1\" is not used: %2.").arg(path, problem)
                : QStringLiteral("The key file \"%1\" cannot be read.").arg(path);
        if (create) throw Exception(message);
        if (refusal && state == KeyFileState::Refused) *refusal = message;
        return false;
    }
    QByteArray message = QByteArray(kKeyContext) + MachineId();
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()), fileKey, sizeof fileKey);
    sodium_memzero(fileKey, sizeof fileKey);
    return true;
}

}  // namespace

QString ProtectionKeyFile() {
    const QString folder = KeyFolder();
    return folder.isEmpty() ? QString() : KeyFileIn(folder);
}

void SetProtectionKeyFolderOverride(const QString& folder) { Ov().folder = folder; }

void SetMachineIdFileOverride(const QString& file) { Ov().machineIdFile = file; }

QString ProtectText(const QString& secret) {
    if (!SodiumReady()) throw Exception(QStringLiteral("The encryption library cannot be initialised."));
    Key key{};
    LoadKey(key, true, nullptr);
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

std::optional<QString> UnprotectText(const QString& stored, QString* refusal) {
    if (!stored.startsWith(kProtectedMarker)) return stored;
    if (!SodiumReady()) return std::nullopt;
    const QByteArray text = stored.mid(kProtectedMarker.size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& sealed = decoded.decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || sealed.size() < overhead) return std::nullopt;
    Key key{};
    if (!LoadKey(key, false, refusal)) return std::nullopt;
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
