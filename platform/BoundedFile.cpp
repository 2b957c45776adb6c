#include "platform/BoundedFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/QuotedText.h"

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a file is not read; empty when it is. Only a regular file is: a pipe or a device could wait
// for ever or never end.
QString FileProblem(const struct stat& st, qint64 maxBytes) {
    if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Not a regular file");
    if (st.st_size > maxBytes) return SystemReason(EFBIG);
    return {};
}

TFileIdentity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

}  // namespace

void CannotOpenFile(const QString& path, const QString& reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Quoted(path), reason));
}

std::optional<TFileIdentity> FileIdentity(const QString& path) {
    const int named = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (named < 0) return std::nullopt;
    struct stat st {};
    const bool looked = ::fstat(named, &st) == 0;
    ::close(named);
    if (!looked) return std::nullopt;
    return IdentityOf(st);
}

namespace {

// Opens the file for reading as ReadBoundedFile describes, or raises; st is what the descriptor
// returned tells of the file.
int OpenBounded(const QString& path, qint64 maxBytes, struct stat& st) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at through a descriptor that only names the file, which opens nothing: a pipe's
    // waiting writer is not let go, a device is not opened.
    const int named = ::open(name.constData(), O_PATH | O_CLOEXEC);
    if (named < 0) CannotOpenFile(path, SystemReason(errno));
    QString problem;
    if (::fstat(named, &st) != 0) problem = SystemReason(errno);
    if (problem.isEmpty()) problem = FileProblem(st, maxBytes);
    int fd = -1;
    if (problem.isEmpty()) {
        // The file looked at is opened through that descriptor, whatever has taken its name since.
        // Without /proc it is opened by name, without waiting, and looked at again below.
        constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        fd = ::open(("/proc/self/fd/" + QByteArray::number(named)).constData(), flags);
        if (fd < 0 && errno == ENOENT) fd = ::open(name.constData(), flags);
        if (fd < 0) problem = SystemReason(errno);
    }
    ::close(named);
    if (!problem.isEmpty()) CannotOpenFile(path, problem);
    if (::fstat(fd, &st) != 0) problem = SystemReason(errno);
    if (problem.isEmpty()) problem = FileProblem(st, maxBytes);
    if (!problem.isEmpty()) {
        ::close(fd);
        CannotOpenFile(path, problem);
    }
    return fd;
}

// Why reading fd into `into` (-1: into data) stopped short; empty when all of it was taken, up to
// one byte past maxBytes, so that a file that grew is seen.
QString Transfer(int fd, const struct stat& st, qint64 maxBytes, QByteArray& data, int into) {
    qint64 got = 0;
    // Into a file the kernel copies, without the bytes coming through here.
    bool kernelCopy = into >= 0;
    QByteArray buffer;
    for (;;) {
        if (got > maxBytes) break;
        ssize_t n = 0;
        if (kernelCopy) {
            n = ::sendfile(into, fd, nullptr, size_t(maxBytes + 1 - got));
            if (n < 0 && got == 0 && (errno == EINVAL || errno == ENOSYS)) {
                kernelCopy = false;  // a file system that cannot: through a buffer instead
                continue;
            }
        } else if (into >= 0) {
            buffer.resize(64 * 1024);
            n = ::read(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), maxBytes + 1 - got)));
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(into, buffer.constData() + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return SystemReason(w < 0 ? errno : EIO);
                done += w;
            }
        } else {
            // One byte more than its size is asked for first.
            if (got == data.size())
                data.resize(got == 0 ? qsizetype(st.st_size) + 1
                                     : std::min<qsizetype>(got + 64 * 1024, qsizetype(maxBytes) + 1));
            n = ::read(fd, data.data() + got, size_t(data.size() - got));
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemReason(errno);
        if (n == 0) break;
        got += n;
    }
    data.truncate(qsizetype(std::min(got, qint64(data.size()))));
    return got > maxBytes ? SystemReason(EFBIG) : QString();
}

}  // namespace

QByteArray ReadBoundedFile(const QString& path, qint64 maxBytes, TFileIdentity* identity) {
    struct stat st {};
    const int fd = OpenBounded(path, maxBytes, st);
    if (identity) *identity = IdentityOf(st);
    QByteArray data;
    const QString problem = Transfer(fd, st, maxBytes, data, -1);
    ::close(fd);
    if (!problem.isEmpty()) CannotOpenFile(path, problem);
    return data;
}

void CopyBoundedFile(const QString& path, qint64 maxBytes, int into, TFileIdentity* identity) {
    struct stat st {};
    const int fd = OpenBounded(path, maxBytes, st);
    if (identity) *identity = IdentityOf(st);
    QByteArray none;
    const QString problem = Transfer(fd, st, maxBytes, none, into);
    ::close(fd);
    if (!problem.isEmpty()) CannotOpenFile(path, problem);
}
