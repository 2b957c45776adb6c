#include "platform/BoundedFile.h"

#include <fcntl.h>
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

QByteArray ReadBoundedFile(const QString& path, qint64 maxBytes, TFileIdentity* identity) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at through a descriptor that only names the file, which opens nothing: a pipe's
    // waiting writer is not let go, a device is not opened.
    const int named = ::open(name.constData(), O_PATH | O_CLOEXEC);
    if (named < 0) CannotOpenFile(path, SystemReason(errno));
    struct stat st {};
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
    QByteArray data;
    if (::fstat(fd, &st) != 0) problem = SystemReason(errno);
    if (problem.isEmpty()) problem = FileProblem(st, maxBytes);
    if (problem.isEmpty() && identity) *identity = IdentityOf(st);
    if (problem.isEmpty()) {
        // One byte more than its size is asked for, so that a file that grew is seen; it is read
        // up to one byte past the limit.
        data.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == data.size()) {
                if (got > maxBytes) break;
                data.resize(std::min<qsizetype>(got + 64 * 1024, qsizetype(maxBytes) + 1));
            }
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = SystemReason(errno);
                break;
            }
            if (n == 0) break;
            got += n;
        }
        if (got > maxBytes) problem = SystemReason(EFBIG);
        data.truncate(got);
    }
    ::close(fd);
    if (!problem.isEmpty()) CannotOpenFile(path, problem);
    return data;
}
